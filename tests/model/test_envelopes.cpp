/*
 * Checks envelopes, which are time-ordered lists of points with a value and a curve: how they are
 * evaluated, edited point by point, edited as a whole set in time, and read by other threads
 * during edits. An envelope has two lists in apLists; edits go to pEditList, and a
 * CEnvelopeReadScope reads the published one. An edit that fits is made in place, one that does
 * not fit builds the other list and publishes it, and a batch holds that publishing back until it
 * ends. Most tests build their envelope in the fixture's set, and TearDown puts back the global
 * hooks and preferences they change.
 */
#include "model_fixture.h"

#include "include/prefs.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/param_set.h"

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

// Starts from zero, so dwFlags is 0 and a flag found later was put there by the edit under test.
tNKENVELOPE_PT Pt(int64_t time, float value, int32_t curve = ENVCURVE_LINEAR)
{
    tNKENVELOPE_PT p = {};
    p.nTime = time;
    p.fValue = value;
    p.nCurve = curve;
    return p;
}

// Copies the times out, since an edit can move the points to the other list and leave a pointer
// from Envelope_Points behind.
std::vector<int64_t> Times(const tENVELOPE* e)
{
    std::vector<int64_t> t;
    for (int32_t i = 0; i < Envelope_GetCount(e); ++i)
        t.push_back(Envelope_Points(e)[i].nTime);
    return t;
}

std::vector<float> Values(const tENVELOPE* e)
{
    std::vector<float> v;
    for (int32_t i = 0; i < Envelope_GetCount(e); ++i)
        v.push_back(Envelope_Points(e)[i].fValue);
    return v;
}

class EnvelopeTest : public ModelTest {
protected:
    void TearDown() override
    {
        // The set goes first, then whatever is parked by that time. Hooks and preferences are
        // global, so a test that left them changed would alter the next one.
        EnvelopeSet_Destroy(&set);
        Envelope_FreeParked();
        Envelope_SetHooks(nullptr);
        g_Prefs = g_DefaultPrefs;
        ModelTest::TearDown();
    }

    // Makes the envelope in the fixture's set, which owns it, so tests do not free it. The default
    // value is 1.0. A set takes one envelope of a kind, so a second call with the same kind fails
    // the expectation and returns the first envelope.
    tENVELOPE* Make(std::initializer_list<tNKENVELOPE_PT> points, int32_t kind = ENVKIND_VOLUME, float mn = 0.0f,
                    float mx = 2.0f)
    {
        std::vector<tNKENVELOPE_PT> p(points);
        EXPECT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&set, 0, ENVSET_SPAN_TRACK, mn, mx, 1.0f, kind,
                                                      static_cast<int32_t>(p.size()), p.data()));
        return EnvelopeSet_Find(&set, kind);
    }

    tENVELOPESET set = {};
    void SetUp() override
    {
        ModelTest::SetUp();
        EnvelopeSet_Init(&set, nullptr);
    }
};

// Two points at 0 and 100 with values 0 and 1: every curve's value at 25 and the ends.
TEST_F(EnvelopeTest, EvaluateEveryCurve)
{
    // With t = 0.25 the values are t for linear, 1-(1-t)^2 = 0.4375 for fast, t^2 = 0.0625 for
    // slow, 3t^2-2t^3 = 0.15625 for smooth and (1+(2t-1)^3)/2 = 0.4375 for sharp. Hold stays at 0
    // until the next point's own time. The curve numbers 3 and -1 come out as a straight line, and
    // times outside the points give the nearest end's value.
    struct Row {
        int32_t curve;
        int64_t time;
        double value;
    } rows[] = {
        {ENVCURVE_LINEAR, 25, 0.25},  {ENVCURVE_FAST, 25, 0.4375},  {ENVCURVE_SLOW, 25, 0.0625},
        {ENVCURVE_SMOOTH, 25, 0.15625}, {ENVCURVE_SHARP, 25, 0.4375}, {ENVCURVE_HOLD, 25, 0.0},
        {3, 25, 0.25},                {-1, 25, 0.25},               {ENVCURVE_SMOOTH, 50, 0.5},
        {ENVCURVE_SHARP, 50, 0.5},    {ENVCURVE_FAST, 0, 0.0},      {ENVCURVE_SLOW, 100, 1.0},
        {ENVCURVE_HOLD, 99, 0.0},     {ENVCURVE_HOLD, 100, 1.0},    {ENVCURVE_LINEAR, 5000, 1.0},
        {ENVCURVE_LINEAR, -20, 0.0},  {ENVCURVE_FAST, -20, 0.0},
    };
    for (const Row& r : rows) {
        // A segment takes its curve from its left point, so only the first point carries the one
        // under test.
        tNKENVELOPE_PT p[] = {Pt(0, 0.0f, r.curve), Pt(100, 1.0f)};
        tENVELOPE* e = nullptr;
        ASSERT_EQ(NK_S_OK, Envelope_Create(&e, 0.0f, 1.0f, 0.5f, ENVKIND_VOLUME, 2, p));
        EXPECT_DOUBLE_EQ(r.value, Envelope_GetValueAt(e, r.time, -1)) << "curve " << r.curve << " at " << r.time;
        {
            // The inner block ends the read scope before Envelope_Free takes away the list it
            // reads.
            CEnvelopeReadScope reader(e);
            EXPECT_DOUBLE_EQ(r.value, reader.ValueAt(r.time)) << "published list, curve " << r.curve;
        }
        Envelope_Free(e);
    }
}

TEST_F(EnvelopeTest, CurvesMeetThePointsTheyJoin)
{
    // Hold is left out because it jumps at the next point, so its value just left of that point is
    // not near it.
    for (int32_t curve : {ENVCURVE_LINEAR, ENVCURVE_FAST, ENVCURVE_SLOW, ENVCURVE_SMOOTH, ENVCURVE_SHARP}) {
        tNKENVELOPE_PT p[] = {Pt(0, 0.2f, curve), Pt(1000000, 1.7f, curve), Pt(3000000, 0.4f, curve)};
        tENVELOPE* e = nullptr;
        ASSERT_EQ(NK_S_OK, Envelope_Create(&e, 0.0f, 2.0f, 1.0f, ENVKIND_VOLUME, 3, p));
        for (const tNKENVELOPE_PT& q : p) {
            EXPECT_NEAR(q.fValue, Envelope_GetValueAt(e, q.nTime, -1), 1e-6) << "curve " << curve;
            if (q.nTime > 0) {
                // One time unit away the value may differ a little. The steepest case is sharp at
                // its ends, three times the linear slope: 3 * 1.5 / 1000000 = 0.0000045, inside
                // the tolerance.
                EXPECT_NEAR(q.fValue, Envelope_GetValueAt(e, q.nTime - 1, -1), 1e-5) << "left of " << q.nTime;
            }
            EXPECT_NEAR(q.fValue, Envelope_GetValueAt(e, q.nTime + 1, -1), 1e-5) << "right of " << q.nTime;
        }
        Envelope_Free(e);
    }
}

TEST_F(EnvelopeTest, ClipEndAndSinglePoint)
{
    // The last argument of Envelope_GetValueAt is a clip end, with -1 for none. Inside a segment
    // it stands in for the next point's time while that point's value stays: at 25 with an end of
    // 50 the result is 25/50 = 0.5 instead of 0.25. An end of 0 leaves a segment of no length,
    // which must not be divided by.
    tENVELOPE* e = Make({Pt(0, 0.0f), Pt(100, 1.0f)});
    EXPECT_DOUBLE_EQ(0.5, Envelope_GetValueAt(e, 25, 50));
    EXPECT_DOUBLE_EQ(0.0, Envelope_GetValueAt(e, 25, 0)) << "a clip end at the segment start gives its value";
    EXPECT_DOUBLE_EQ(0.25, Envelope_GetValueAt(e, 25, 200)) << "a clip end past the next point does not apply";

    // A different kind, because the set already has a volume envelope.
    tENVELOPE* one = Make({Pt(0, 0.75f)}, ENVKIND_PAN, -1.0f, 1.0f);
    for (int64_t t : {-5LL, 0LL, 7LL, 1LL << 50})
        EXPECT_DOUBLE_EQ(0.75, Envelope_GetValueAt(one, t, -1));
}

// Envelope_InsertPoint returns the new point's index, or -1 when no point was added, which
// includes the cases where it only changed a value. The last argument asks for an existing point
// at that time to be revalued.
TEST_F(EnvelopeTest, InsertRevaluesButNeverBeforePointZero)
{
    tENVELOPE* e = Make({Pt(10, 0.5f), Pt(100, 1.0f, ENVCURVE_FAST)});
    EXPECT_EQ(-1, Envelope_InsertPoint(&set, e, 100, 1.5f, 1));
    EXPECT_EQ((std::vector<float>{0.5f, 1.5f}), Values(e));
    EXPECT_EQ(-1, Envelope_InsertPoint(&set, e, 5, 0.25f, 0));
    EXPECT_EQ(-1, Envelope_InsertPoint(&set, e, 5, 0.25f, 1));
    EXPECT_EQ((std::vector<float>{0.25f, 1.5f}), Values(e)) << "before the first point only revalues point 0";
    EXPECT_EQ(2, Envelope_InsertPoint(&set, e, 200, 0.1f, 0));
    EXPECT_EQ(ENVCURVE_FAST, Envelope_Points(e)[2].nCurve) << "a new point takes the curve of the one before it";
    // Point 0 is still at time 10 with value 0.25 and the next is at 100 with 1.5, so 45 units
    // into the 90 long segment the line is at 0.875.
    EXPECT_EQ(1, EnvelopeSet_AddPointAtTime(&set, e, 55));
    EXPECT_FLOAT_EQ(0.25f + (1.5f - 0.25f) / 90.0f * 45.0f, Envelope_Points(e)[1].fValue)
        << "an added point keeps the curve where it is";
}

TEST_F(EnvelopeTest, GrowthSwitchesListsAndPublishesTheCompleteCopy)
{
    tENVELOPE* e = Make({Pt(0, 0.0f)});
    // The first insert leaves the short list the envelope was made with. The rest fill a list with
    // room for 1024 up to 1023 points, one below the point where it switches.
    for (int64_t t = 1; t < 1023; ++t)
        ASSERT_GE(Envelope_InsertPoint(&set, e, t, 0.5f, 0), 0);
    ASSERT_EQ(1023, Envelope_GetCount(e));
    tNKLIST* before = e->pPublished;
    EXPECT_EQ(before, e->pEditList);
    ASSERT_EQ(1023, Envelope_InsertPoint(&set, e, 5000, 1.0f, 0));
    EXPECT_NE(before, e->pPublished) << "the 1024th point switched lists";
    EXPECT_EQ(e->pEditList, e->pPublished);
    EXPECT_EQ(1024, e->pPublished->nCount);
    // Room doubles from 1024 to 2048. The switch comes with the insert that would fill the last
    // slot, not the one after it.
    EXPECT_EQ(2048, e->anCapacity[e->nEditIndex]);
    EXPECT_EQ(1023, before->nCount) << "the list readers had is left as it was";

    // In a batch edits go in place (inside the section) until the first growth; from then on the
    // readers keep that list until the batch ends.
    Envelope_BeginBatch(e);
    for (int64_t t = 6000; t < 7100; ++t)
        ASSERT_GE(Envelope_InsertPoint(&set, e, t, 1.0f, 0), 0);
    EXPECT_NE(e->pEditList, e->pPublished);
    // The batch starts at 1024 points and adds 1023 in place. The next insert would reach 2048 and
    // moves the edits to the other list, which readers do not see yet.
    EXPECT_EQ(2047, e->pPublished->nCount);
    Envelope_EndBatch(e);
    EXPECT_EQ(e->pEditList, e->pPublished);
    // 1024 points before the batch plus the 1100 inserted in it.
    EXPECT_EQ(2124, e->pPublished->nCount);
}

// Only the list being edited holds room; whichever list becomes the edit list has all the room its
// recorded capacity promises, so edits in place never move points the engine reads.
TEST_F(EnvelopeTest, OnlyTheEditListHoldsRoomAndEditsInPlaceNeverMoveIt)
{
    // Fills the edit list to one point below its capacity, the most it takes without a switch, and
    // checks that neither the list nor its storage changed. Moved storage would pull the points
    // away from a reader in the middle of them. firstList is for an envelope that has not switched
    // yet, whose other list must still be without room.
    auto checkInPlace = [&](tENVELOPE* e, const char* what, bool firstList) {
        SCOPED_TRACE(what);
        tNKLIST* edit = e->pEditList;
        EXPECT_GE(edit->nCapacity, e->anCapacity[e->nEditIndex]);
        if (firstList) {
            EXPECT_EQ(0, e->apLists[1 - e->nEditIndex]->nCapacity) << "the other list has no room until it is switched to";
        }
        void* storage = edit->pItems;
        // Times run 11, 21, 31 and so on, past the points already there, so each insert adds a
        // point.
        for (int64_t t = 1; Envelope_GetCount(e) < e->anCapacity[e->nEditIndex] - 1; ++t)
            ASSERT_GE(Envelope_InsertPoint(&set, e, t * 10 + 1, 0.5f, 0), 0);
        EXPECT_EQ(edit, e->pPublished);
        EXPECT_EQ(storage, edit->pItems) << "points were inserted where readers read them";
    };
    // A short run (an event's envelope, of which a project holds thousands) has room for its
    // points only; its first insert switches to the other list, with the full room.
    tENVELOPE* e = Make({Pt(0, 0.0f), Pt(5, 1.0f)});
    EXPECT_EQ(64, e->anCapacity[e->nEditIndex]);
    EXPECT_EQ(64, e->pEditList->nCapacity);
    EXPECT_EQ(0, e->apLists[1 - e->nEditIndex]->nCapacity);
    tNKLIST* made = e->pPublished;
    ASSERT_EQ(1, Envelope_InsertPoint(&set, e, 3, 0.5f, 0));
    EXPECT_EQ(e->apLists[1], e->pPublished) << "the first insert switched lists";
    EXPECT_EQ(2, made->nCount) << "the list readers had is left as it was";
    EXPECT_EQ(3, Envelope_GetCount(e));
    EXPECT_EQ(1024, e->anCapacity[e->nEditIndex]);
    checkInPlace(e, "made with points, after its first insert", false);
    // A reset also goes to the other list, which has held only the short run until now and so must
    // get its full room first.
    ASSERT_EQ(NK_S_OK, Envelope_ResetToDefault(e));
    EXPECT_EQ(e->apLists[0], e->pEditList);
    EXPECT_GE(e->pEditList->nCapacity, 1024);
    EXPECT_EQ(1, Envelope_GetCount(e));
    checkInPlace(e, "reset into the other list", false);
    ASSERT_EQ(NK_S_OK, Envelope_ResetToDefault(e));
    EXPECT_EQ(e->apLists[1], e->pEditList);
    EXPECT_EQ(1, Envelope_GetCount(e));

    EnvelopeSet_Destroy(&set);
    // The set is cleared to start over. No points are passed below, so the envelope gets a single
    // default point.
    set = {};
    ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&set, 0, ENVSET_SPAN_TRACK, 0.0f, 1.0f, 0.5f, ENVKIND_PAN, 0, nullptr));
    e = EnvelopeSet_Find(&set, ENVKIND_PAN);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(1, Envelope_GetCount(e));
    EXPECT_EQ(0, e->apLists[0]->nCapacity) << "a default envelope is made in its second list";
    checkInPlace(e, "made without points", true);
}

TEST_F(EnvelopeTest, ResetGivesOneDefaultPoint)
{
    tENVELOPE* e = Make({Pt(0, 0.3f), Pt(10, 0.4f), Pt(20, 0.9f)}, ENVKIND_MUTE, 0.0f, 1.0f);
    // These values come from the mute kind at creation; the test sets none of them. They make the
    // envelope stepped, so its default point holds and does not slope.
    EXPECT_EQ(3u, e->dwParamType);
    EXPECT_EQ(1u, e->dwCurveCaps);
    EXPECT_TRUE(Envelope_IsStepped(e));
    tNKLIST* old = e->pPublished;
    ASSERT_EQ(NK_S_OK, Envelope_ResetToDefault(e));
    // Even a reset to a single point switches lists, because readers may still be going through
    // the three old points.
    EXPECT_NE(old, e->pPublished);
    ASSERT_EQ(1, Envelope_GetCount(e));
    EXPECT_FLOAT_EQ(1.0f, Envelope_Points(e)[0].fValue);
    EXPECT_EQ(ENVCURVE_HOLD, Envelope_Points(e)[0].nCurve);
}

TEST_F(EnvelopeTest, DestroyedDuringPlaybackIsFreedAfterMoreThanEightCycles)
{
    // Static because the hooks are plain function pointers, and a lambda can only become one if it
    // captures nothing. They are set again below since statics keep their values if the test is
    // run again.
    static uint32_t cycle;
    static bool playing;
    cycle = 100;
    playing = true;
    tENVELOPEHOOKS hooks = {};
    hooks.pfnIsPlayingOrMonitoring = [] { return playing; };
    hooks.pfnGetRenderCycle = [] { return cycle; };
    Envelope_SetHooks(&hooks);
    int32_t live = Mem_GetLiveCount();
    tENVELOPE* e = Make({Pt(0, 0.5f)});
    // NK_S_FALSE here goes with an envelope that has left the set but is parked, not freed,
    // because the hooks report playback. The pointer e therefore stays good for a while.
    ASSERT_EQ(NK_S_FALSE, EnvelopeSet_RemoveKind(&set, nullptr, ENVKIND_VOLUME));
    EXPECT_EQ(0, EnvelopeSet_GetCount(&set));
    EXPECT_EQ(1, Envelope_GetParkedCount());
    {
        CEnvelopeReadScope reader(e);  // still readable
        EXPECT_DOUBLE_EQ(0.5, reader.ValueAt(0));
    }
    // Parked at cycle 100: at 108 the difference is 8, which is not yet more than eight, and at
    // 109 it is 9.
    cycle = 108;
    // With null there is nothing new to park; the call is used for its sweep of the envelopes
    // already waiting.
    Envelope_ParkForDeletion(nullptr);
    EXPECT_EQ(1, Envelope_GetParkedCount()) << "8 cycles are not enough";
    cycle = 109;
    Envelope_ParkForDeletion(nullptr);
    EXPECT_EQ(0, Envelope_GetParkedCount());
    playing = false;
    Envelope_FreeParked();
    EXPECT_GE(Mem_GetLiveCount(), live);
}

TEST_F(EnvelopeTest, MergeRoundsSteppedParameterValues)
{
    tENVELOPE* e = Make({Pt(0, 0.0f, ENVCURVE_HOLD), Pt(100, 0.0f), Pt(200, 1.0f), Pt(900, 0.0f)});
    // Makes the parameter stepped, which is what turns on the rounding of merged values.
    e->dwParamType = 2;
    tNKENVELOPE_PT in[] = {Pt(0, 0.6f), Pt(50, 0.2f), Pt(250, 0.7f)};
    // Incoming times are relative to the start at 100, so 0, 50 and 250 land on 100, 150 and 350.
    // Their values 0.6, 0.2 and 0.7 round to 1, 0 and 1. Old points from 100 to 350 make way,
    // including the one at exactly 100.
    ASSERT_TRUE(NK_SUCCEEDED(Envelope_MergePoints(e, 100, in, 3, 1)));
    EXPECT_EQ((std::vector<int64_t>{0, 100, 150, 350, 900}), Times(e)) << "the old point at 200 inside the run goes";
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f, 0.0f}), Values(e));
    // Merged points are marked as moved; the old point at 900 keeps its flags.
    EXPECT_EQ(ENVPTF_MOVED, Envelope_Points(e)[1].dwFlags);
    EXPECT_EQ(0u, Envelope_Points(e)[4].dwFlags);
}

TEST_F(EnvelopeTest, ChangeKindMapsTheRange)
{
    tENVELOPE* e = Make({Pt(0, 2.0f), Pt(10, 0.5f)});
    tENVELOPE* t = nullptr;
    ASSERT_EQ(NK_S_OK, Envelope_Create(&t, -1.0f, 1.0f, 0.0f, ENVKIND_PAN, 0, nullptr));
    ASSERT_EQ(NK_S_OK, Envelope_ChangeKind(e, t));
    // The place within the range is kept: 2.0 is the top of 0 to 2 and becomes 1.0, the top of -1
    // to 1, and 0.5 is a quarter of the way up and becomes -0.5.
    EXPECT_EQ((std::vector<float>{1.0f, -0.5f}), Values(e));
    EXPECT_EQ(ENVKIND_PAN, e->nKind);
    // The envelope already has this kind, so there is nothing to map and the values must not be
    // mapped twice.
    EXPECT_EQ(NK_S_FALSE, Envelope_ChangeKind(e, t));
    // A stepped plug-in parameter refuses an envelope with curves.
    t->nKind = 305;
    t->dwParamType = 2;
    t->dwCurveCaps = 1;
    EXPECT_EQ(NK_E_FAIL, Envelope_ChangeKind(e, t));
    EXPECT_EQ(ENVKIND_PAN, e->nKind);
    // Made with Envelope_Create and never put in a set, so the test has to free it.
    Envelope_Free(t);
}

// Each call must be refused before it changes anything; the values, times and count checked near
// the end would show a partial edit.
TEST_F(EnvelopeTest, BadArgumentsChangeNothing)
{
    tENVELOPE* e = Make({Pt(0, 0.5f), Pt(10, 1.0f)});
    tNKENVELOPE_PT p = Pt(5, 1.0f);
    EXPECT_EQ(NK_E_INVALIDARG, Envelope_InsertPointAt(e, 7, &p));
    EXPECT_EQ(NK_E_INVALIDARG, Envelope_InsertPointAt(e, 0, nullptr));
    EXPECT_EQ(NK_E_INVALIDARG, Envelope_SetPoint(e, 2, &p));
    EXPECT_EQ(NK_E_INVALIDARG, Envelope_ReplacePoints(e, &p, 0));
    EXPECT_EQ(NK_E_INVALIDARG, EnvelopeSet_CreateEnvelope(&set, 0, 0, 2.0f, 1.0f, 1.0f, ENVKIND_PAN, 0, nullptr));
    // Two points announced but no array given.
    EXPECT_EQ(NK_E_INVALIDARG, EnvelopeSet_CreateEnvelope(&set, 0, 0, 0.0f, 1.0f, 1.0f, ENVKIND_PAN, 2, nullptr));
    tENVELOPE* out = reinterpret_cast<tENVELOPE*>(1);
    EXPECT_EQ(NK_E_INVALIDARG, Envelope_Create(&out, 0, 1, 0, 0, -1, nullptr));
    EXPECT_FALSE(EnvelopeSet_DeletePoint(&set, e, 0)) << "point 0 is never deleted";
    EXPECT_EQ(NK_E_INVALIDARG, Envelope_SetValueAt(e, 5, 2.5f)) << "outside the range";
    // NAN compares false with everything, so a test for "below the minimum or above the maximum"
    // alone would let it in.
    EXPECT_EQ(NK_E_INVALIDARG, Envelope_SetValueAt(e, 5, NAN));
    EXPECT_EQ(NK_E_INVALIDARG, Envelope_SetPointValueAndCurve(e, 5, -0.1f, 0));
    EXPECT_EQ(-1, Envelope_InsertPoint(&set, e, 5, 7.0f, 0));
    tNKENVELOPE_PT late = Pt(20, 1.0f);
    // Point 0 would go to time 20, past the point at 10, and the list would no longer be in time
    // order.
    EXPECT_EQ(NK_E_INVALIDARG, Envelope_SetPoint(e, 0, &late)) << "a point may not pass its neighbour";
    EXPECT_EQ(NK_E_INVALIDARG, Envelope_Create(&out, 1, 0, 0, 0, 0, nullptr));
    EXPECT_EQ((std::vector<float>{0.5f, 1.0f}), Values(e));
    // Turning NAN into an integer time is undefined in C++, so the factor has to be refused before
    // any time is multiplied.
    EXPECT_EQ(NK_E_INVALIDARG, EnvelopeSet_ScaleTimes(&set, NAN));
    EXPECT_EQ((std::vector<int64_t>{0, 10}), Times(e));
    EXPECT_EQ(1, EnvelopeSet_GetCount(&set));
    EXPECT_EQ(NK_S_FALSE, EnvelopeSet_CreateEnvelope(&set, 0, 0, 0.0f, 2.0f, 1.0f, ENVKIND_VOLUME, 0, nullptr))
        << "a second envelope of a kind is not made";
}

// A writer replaces, grows, shrinks and resets the points while eight engine readers evaluate. Every
// edit writes one value to all points, so a reader that meets a half-made list sees a mix.
TEST_F(EnvelopeTest, ReadersNeverSeeAHalfMadeList)
{
    tENVELOPE* e = Make({Pt(0, 0.0f)});
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 8; ++r) {
        readers.emplace_back([&, r] {
            std::mt19937 rng(r);
            while (!stop.load()) {
                // A new scope each round, so a reader keeps meeting newly published lists.
                // Everything read in one round comes from the same scope and so must agree.
                CEnvelopeReadScope reader(e);
                const tNKLIST* list = reader.Get()->pList;
                if (!list || list->nCount < 1) {
                    ++torn;
                    continue;
                }
                const auto* p = static_cast<const tNKENVELOPE_PT*>(list->pItems);
                float first = p[0].fValue;
                // Wrong means two values in one list, or times that do not strictly rise. Either
                // shows points of different edits mixed together.
                for (int32_t i = 1; i < list->nCount; ++i)
                    if (p[i].fValue != first || p[i].nTime <= p[i - 1].nTime) {
                        ++torn;
                        break;
                    }
                // Random times up to 4000000 fall inside the list and past its end, as the last
                // point lies below 3001000. With equal values everywhere, any curve gives exactly
                // that value, so the comparison needs no tolerance.
                double v = reader.ValueAt(static_cast<int64_t>(rng() % 4000000));
                if (v != first)
                    ++torn;
                ++reads;
            }
        });
    }
    std::mt19937 rng(99);
    for (int gen = 1; gen <= 600; ++gen) {
        // From 1 to 3000 points, so the list passes the 1024 and 2048 marks in both directions
        // over the run.
        int32_t count = 1 + static_cast<int32_t>(rng() % 3000);
        std::vector<tNKENVELOPE_PT> pts;
        // The value is the round's number, unique to it, so a point left over from an earlier
        // round stands out. The curves go from -2 to 2.
        for (int32_t i = 0; i < count; ++i)
            pts.push_back(Pt(i * 1000, static_cast<float>(gen), static_cast<int32_t>(rng() % 5) - 2));
        switch (gen % 4) {
        case 0:
            Envelope_BeginBatch(e);
            ASSERT_EQ(NK_S_OK, Envelope_ReplacePoints(e, pts.data(), count));
            Envelope_EndBatch(e);
            break;
        case 1:
            ASSERT_EQ(NK_S_OK, Envelope_ReplacePoints(e, pts.data(), count));
            break;
        case 2:
            // The reset takes its one value from fDefault, so the round's number is put there
            // first.
            e->fDefault = static_cast<float>(gen);
            ASSERT_EQ(NK_S_OK, Envelope_ResetToDefault(e));
            break;
        case 3:
            ASSERT_EQ(NK_S_OK, Envelope_ReplacePoints(e, pts.data(), count));
            // Moves the points from 500 on by 250 and leaves point 0, so the times still rise and
            // the values stay equal.
            ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_ShiftTimes(&set, 500, 250, -1)));
            break;
        }
    }
    stop = true;
    // Joined before the counters are read and before the fixture destroys the envelope the readers
    // use.
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(0, torn.load());
    // Without a single completed read the zero above would prove nothing.
    EXPECT_GT(reads.load(), 0);
}

TEST_F(EnvelopeTest, LanePathsAndHeights)
{
    POINT p[4];
    // Hold is drawn as a level line to x = 30 and then a drop or rise to the end, so it takes
    // three points.
    ASSERT_EQ(3, EnvelopeLane_CurvePath(ENVCURVE_HOLD, 0, 10, 30, 40, p));
    EXPECT_EQ(30, p[1].x);
    EXPECT_EQ(10, p[1].y);
    // An unknown curve number is drawn as a straight line of two points, which matches how it is
    // evaluated.
    ASSERT_EQ(2, EnvelopeLane_CurvePath(7, 0, 10, 30, 40, p));
    // Four points are a cubic Bezier: start, two controls, end. With x at thirds and the controls
    // at 2/3 and all of the rise (10 to 40 gives 30 and 40), it traces 1-(1-t)^2 exactly, the same
    // curve as the evaluation.
    ASSERT_EQ(4, EnvelopeLane_CurvePath(ENVCURVE_FAST, 0, 10, 30, 40, p));
    EXPECT_EQ(10, p[1].x);
    EXPECT_EQ(30, p[1].y);
    EXPECT_EQ(20, p[2].x);
    EXPECT_EQ(40, p[2].y);
    ASSERT_EQ(4, EnvelopeLane_CurvePath(ENVCURVE_SHARP, 0, 0, 100, 100, p));
    EXPECT_EQ(31, p[1].x);
    EXPECT_EQ(94, p[1].y);
    EXPECT_EQ(69, p[2].x);
    tENVELOPE* e = Make({Pt(0, 1.0f)});
    // The bottom row is 111, since a RECT's bottom is exclusive, and one row is kept free at the
    // top. That leaves 100 rows for 0 to 2, so the value 1 lies 50 above 111, at 61.
    RECT lane = {0, 10, 100, 112};
    EXPECT_EQ(111, EnvelopeLane_ValueToY(e, lane, 0.0f));
    EXPECT_EQ(61, EnvelopeLane_ValueToY(e, lane, 1.0f));
    EXPECT_EQ(11, EnvelopeLane_ValueToY(e, lane, 2.0f));
    // One row high leaves no rows to spread the values over; the result must stay in the lane, at
    // its top.
    RECT flat = {0, 10, 100, 11};
    EXPECT_EQ(10, EnvelopeLane_ValueToY(e, flat, 1.0f));
}

struct SetFixture : EnvelopeTest {
    tENVELOPE* Volume(std::initializer_list<std::pair<int64_t, float>> pts)
    {
        std::vector<tNKENVELOPE_PT> p;
        for (auto& [t, v] : pts)
            p.push_back(Pt(t, v));
        // The set takes one envelope of a kind, so the last one goes first. Pointers from an
        // earlier call must not be used after this.
        EnvelopeSet_RemoveKind(&set, nullptr, ENVKIND_VOLUME);
        EXPECT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&set, 0, 1000, 0.0f, 2.0f, 1.0f, ENVKIND_VOLUME,
                                                      static_cast<int32_t>(p.size()), p.data()));
        return EnvelopeSet_Find(&set, ENVKIND_VOLUME);
    }
};

TEST_F(SetFixture, TimeEdits)
{
    tENVELOPE* e = Volume({{0, 0.0f}, {50, 0.5f}, {100, 1.0f}, {105, 1.0f}, {110, 1.0f}, {200, 2.0f}});
    // Closing 10 units from 100 covers 100 to 110, so the points at 100, 105 and 110 go and 200
    // becomes 190.
    ASSERT_EQ(NK_S_OK, EnvelopeSet_ShiftTimes(&set, 100, -10, -1));
    EXPECT_EQ((std::vector<int64_t>{0, 50, 190}), Times(e)) << "the closed gap's points go, both ends included";

    e = Volume({{0, 0.0f}, {10, 1.0f}});
    EnvelopeSet_ShiftTimes(&set, 0, 30, -1);
    EXPECT_EQ((std::vector<int64_t>{0, 40}), Times(e)) << "point 0 never moves";

    e = Volume({{0, 0.0f}, {40, 0.5f}, {80, 1.0f}});
    // Time 50 becomes the new 0. The line from 0.5 at 40 to 1.0 at 80 is at 0.5 + 0.5 * 10/40 =
    // 0.625 there, and the point at 80 moves to 30.
    EnvelopeSet_ShiftLeft(&set, 50, -1);
    EXPECT_EQ((std::vector<int64_t>{0, 30}), Times(e));
    EXPECT_FLOAT_EQ(0.625f, Values(e)[0]) << "the curve's value at old time 50";
    // A negative amount moves the points right. The old first point goes to 20, and a point at 0
    // with the same value is put before it, so the envelope still starts at 0.
    EnvelopeSet_ShiftLeft(&set, -20, -1);
    EXPECT_EQ((std::vector<int64_t>{0, 20, 50}), Times(e));
    EXPECT_FLOAT_EQ(0.625f, Values(e)[0]);
    EnvelopeSet_ShiftLeft(&set, 500, -1);
    EXPECT_EQ((std::vector<int64_t>{0}), Times(e));
    EXPECT_FLOAT_EQ(1.0f, Values(e)[0]) << "every point before the new start: the last one's value";

    e = Volume({{0, 0.0f}, {40, 0.5f}, {80, 1.0f}});
    EnvelopeSet_TruncateAt(&set, 100);
    EXPECT_EQ((std::vector<int64_t>{0, 40, 80}), Times(e));
    // A cut between points leaves a new end point with the curve's value: 0.5 + 0.5 * 20/40 =
    // 0.75. The cut at 100 above, past the last point, added none.
    EnvelopeSet_TruncateAt(&set, 60);
    EXPECT_EQ((std::vector<int64_t>{0, 40, 60}), Times(e));
    EXPECT_FLOAT_EQ(0.75f, Values(e)[2]);

    EnvelopeSet_ScaleTimes(&set, 2.5);
    EXPECT_EQ((std::vector<int64_t>{0, 100, 150}), Times(e));

    Volume({{0, 0.0f}, {40, 0.5f}, {80, 1.0f}});
    EnvelopeSet_CropToRange(&set, 100, 50, -1);
    EXPECT_EQ(nullptr, EnvelopeSet_Find(&set, ENVKIND_VOLUME)) << "all points before the start: the envelope goes";
    e = Volume({{0, 0.0f}, {40, 0.5f}, {80, 1.0f}, {120, 0.0f}});
    // The range is 30 to 90 and the times become relative to 30: 40 gives 10 and 80 gives 50. No
    // point is added at the range's edges, so the first one may lie after 0.
    EnvelopeSet_CropToRange(&set, 30, 60, -1);
    EXPECT_EQ((std::vector<int64_t>{10, 50}), Times(e));
}

TEST_F(SetFixture, ShiftPointsOntoAnotherKeepsTheMovedOne)
{
    tENVELOPE* e = Volume({{0, 0.0f}, {100, 0.5f}, {150, 1.5f}, {300, 2.0f}});
    // The point at 150 lands on the one at 100, and only one may stay at a time: the moved 1.5
    // replaces 0.5. The one at 300 goes to 250.
    ASSERT_EQ(NK_S_OK, EnvelopeSet_ShiftPointsFrom(&set, 150, -50, -1, 0));
    EXPECT_EQ((std::vector<int64_t>{0, 100, 250}), Times(e));
    EXPECT_EQ((std::vector<float>{0.0f, 1.5f, 2.0f}), Values(e));
    for (int32_t i = 0; i < Envelope_GetCount(e); ++i)
        EXPECT_EQ(0u, Envelope_Points(e)[i].dwFlags & ENVPTF_SORTFIRST);
}

TEST_F(SetFixture, RangeDeleteByFollowType)
{
    struct Row {
        int32_t followType;
        int64_t start, length;
        std::vector<int64_t> times;
        std::vector<float> values;
    } rows[] = {
        {0, 20, 60, {0, 20, 80, 100}, {0.0f, 0.2f, 0.8f, 1.0f}},   // edges keep the curve's values
        {1, 20, 60, {0, 100}, {0.0f, 1.0f}},                        // the points inside go
        {0, 42, 5, {0, 30, 50, 70, 100}, {0.0f, 0.3f, 0.5f, 0.7f, 1.0f}},  // no point inside
        {0, 0, 40, {0, 40, 50, 70, 100}, {0.0f, 0.4f, 0.5f, 0.7f, 1.0f}},  // a range from 0: one end edge
    };
    for (const Row& r : rows) {
        g_Prefs.envelopeFollowType = r.followType;
        // The value is the time divided by 100, so an edge point's expected value can be read from
        // its time: 0.2 at 20, 0.8 at 80.
        tENVELOPE* e = Volume({{0, 0.0f}, {30, 0.3f}, {50, 0.5f}, {70, 0.7f}, {100, 1.0f}});
        ASSERT_EQ(NK_S_OK, EnvelopeSet_DeleteTimeRange(&set, r.start, r.length, -1));
        EXPECT_EQ(r.times, Times(e)) << "follow " << r.followType << " range " << r.start;
        std::vector<float> v = Values(e);
        ASSERT_EQ(r.values.size(), v.size());
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_NEAR(r.values[i], v[i], 1e-6);
    }
}

TEST_F(SetFixture, CopyRangeAndPaste)
{
    Volume({{0, 0.0f}, {100, 1.0f}, {200, 0.0f}, {300, 1.0f}});
    tENVELOPESET copy;
    EnvelopeSet_Init(&copy, nullptr);
    // The range is 50 to 150 and holds only the point at 100, which is kept relative to the
    // range's start, at 50.
    ASSERT_EQ(NK_S_OK, EnvelopeSet_CopyRange(&copy, &set, nullptr, 50, 100, -1));
    tENVELOPE* c = EnvelopeSet_Find(&copy, ENVKIND_VOLUME);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ((std::vector<int64_t>{50}), Times(c)) << "follow type 1 crops to the range";

    tENVELOPESET target;
    EnvelopeSet_Init(&target, nullptr);
    // Pasting at 1000 puts the point at 1050. The target has no volume envelope, so one is made,
    // and its own point at 0 stays in front of the pasted one.
    ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_PastePoints(&target, &copy, 1000, -1, 0, 1)));
    tENVELOPE* t = EnvelopeSet_Find(&target, ENVKIND_VOLUME);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ((std::vector<int64_t>{0, 1050}), Times(t));
    EXPECT_EQ(ENVPTF_MOVED, Envelope_Points(t)[1].dwFlags);
    EXPECT_EQ(ENVSET_SPAN_OPEN, target.nSpan);
    // Both sets are local to the test, so the fixture does not clean them up.
    EnvelopeSet_Destroy(&copy);
    EnvelopeSet_Destroy(&target);
}

TEST_F(SetFixture, ThinningKeepsTheEndsOfFlatRunsAndTheTurns)
{
    tENVELOPE* e = Volume({{0, 0.5f}, {10, 0.5f}, {20, 0.5f}, {30, 0.5f}, {40, 0.5f}});
    // The last two arguments are the first point's index and how many points to look at. The
    // result tells whether any point was removed.
    EXPECT_TRUE(EnvelopeSet_ThinPoints(&set, e, 0, 5));
    EXPECT_EQ((std::vector<int64_t>{0, 40}), Times(e));

    // Rising then falling: the peak stays.
    e = Volume({{0, 0.0f}, {10, 0.2f}, {20, 0.4f}, {30, 0.6f}, {40, 0.3f}, {50, 0.1f}});
    EXPECT_TRUE(EnvelopeSet_ThinPoints(&set, e, 0, 6));
    EXPECT_EQ((std::vector<int64_t>{0, 30, 50}), Times(e));
    // The points in between are gone, so the ones that stay get a smooth curve to follow the old
    // shape.
    EXPECT_EQ(ENVCURVE_SMOOTH, Envelope_Points(e)[0].nCurve);

    // A steady rise thins to its ends, unless neighbours lie further apart than the gap.
    e = Volume({{0, 0.0f}, {10, 0.1f}, {20, 0.2f}, {30, 0.3f}});
    EnvelopeSet_ThinPoints(&set, e, 0, 4);
    EXPECT_EQ((std::vector<int64_t>{0, 30}), Times(e));
    // The same steady rise, but the middle neighbours lie 4999990 apart, so nothing is removed.
    e = Volume({{0, 0.0f}, {10, 0.1f}, {5000000, 0.2f}, {5000010, 0.3f}});
    EXPECT_FALSE(EnvelopeSet_ThinPoints(&set, e, 0, 4));
    EXPECT_EQ((std::vector<int64_t>{0, 10, 5000000, 5000010}), Times(e));
    EXPECT_FALSE(EnvelopeSet_ThinPoints(&set, e, 0, 1));
}

TEST_F(SetFixture, SelectPointsInRange)
{
    Volume({{0, 0.5f}, {100, 0.5f}, {200, 1.0f}, {300, 0.5f}});
    // The selection works on one envelope of the set; index 0 is the volume envelope just made.
    set.nFocusEnvelope = 0;
    set.nHotEnvelope = 0;
    // Start and length, so this is 150 to 250 and holds only point 2. The next call covers 90 to
    // 390 and holds points 1 to 3.
    EnvelopeSet_SelectPointsInRange(&set, 150, 100);
    EXPECT_EQ(2u, set.dwSelFirst);
    EXPECT_EQ(1u, set.dwSelCount);
    EnvelopeSet_SelectPointsInRange(&set, 90, 300);
    EXPECT_EQ(1u, set.dwSelFirst);
    EXPECT_EQ(3u, set.dwSelCount);
    // From 110 to 160 there is no point. An empty selection has the first index at all ones, as 0
    // would name a real point.
    EnvelopeSet_SelectPointsInRange(&set, 110, 50);
    EXPECT_EQ(0xFFFFFFFFu, set.dwSelFirst);
    EXPECT_EQ(0u, set.dwSelCount);
}

TEST_F(EnvelopeTest, KindsOwnersRangesAndLabels)
{
    tTRACK* audio = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* video = AddTrack(TRACKTYPE_VIDEO);
    // A known kind that does not suit the track type is declined without an error and nothing is
    // made. Kind 500 and a kind that belongs to events are errors.
    EXPECT_EQ(NK_S_FALSE, TrackEnvelope_CreateKind(project, &audio->envelopes, TRACKTYPE_AUDIO, ENVKIND_COMPOSITELEVEL, nullptr));
    EXPECT_EQ(0, EnvelopeSet_GetCount(&audio->envelopes));
    EXPECT_EQ(NK_E_INVALIDARG, TrackEnvelope_CreateKind(project, &audio->envelopes, TRACKTYPE_AUDIO, 500, nullptr));
    EXPECT_EQ(NK_E_INVALIDARG, TrackEnvelope_CreateKind(project, &audio->envelopes, TRACKTYPE_AUDIO, ENVKIND_EVENTVOLUME, nullptr));

    static float control;
    tENVELOPEHOOKS hooks = {};
    // Stands in for the control's current value. It ignores the parameter set, which is why the
    // audio track's set can also be passed for the video track below.
    hooks.pfnGetParamValueAtCursor = [](CParamSet*, int32_t, int32_t, float* v) {
        *v = control;
        return true;
    };
    Envelope_SetHooks(&hooks);
    CTrackParamSet paramSet(audio);
    CParamSet* params = &paramSet;
    control = 0.25f;
    ASSERT_EQ(NK_S_OK, TrackEnvelope_CreateKind(project, &audio->envelopes, TRACKTYPE_AUDIO, ENVKIND_PAN, params));
    tENVELOPE* pan = EnvelopeSet_Find(&audio->envelopes, ENVKIND_PAN);
    // The control's 0.25 arrives as -0.25: the pan envelope counts the other way from the control.
    EXPECT_FLOAT_EQ(-0.25f, Envelope_Points(pan)[0].fValue);
    EXPECT_EQ(ENVCURVE_SMOOTH, pan->nDefaultCurve);
    EXPECT_EQ(ENVSET_SPAN_TRACK, audio->envelopes.nSpan);
    control = 1.0f;
    ASSERT_EQ(NK_S_OK, TrackEnvelope_CreateKind(project, &video->envelopes, TRACKTYPE_VIDEO, ENVKIND_MUTE, params));
    EXPECT_FLOAT_EQ(0.0f, Envelope_Points(EnvelopeSet_Find(&video->envelopes, ENVKIND_MUTE))[0].fValue)
        << "a muted control starts the mute envelope at 0";

    g_Prefs.maxMotionBlurDuration = 3.0f;
    ASSERT_EQ(NK_S_OK, TrackEnvelope_CreateKind(project, &video->envelopes, TRACKTYPE_VIDEO, ENVKIND_MOTIONBLUR, nullptr));
    // The preference is read when the envelope is made. Lowering it afterwards must leave the
    // range of an existing envelope at 3.
    g_Prefs.maxMotionBlurDuration = 1.0f;
    EXPECT_FLOAT_EQ(3.0f, EnvelopeSet_Find(&video->envelopes, ENVKIND_MOTIONBLUR)->fMax);

    struct Label {
        int32_t kind;
        const wchar_t* text;
    } labels[] = {{3, L"Send Bus A"}, {28, L"Send Bus Z"}, {64, L"Send FX 1"}, {95, L"Send FX 32"},
                  {0, L"Volume"},     {29, L"Composite Level"}, {202, L"Velocity"}};
    for (const Label& l : labels) {
        wchar_t buf[64];
        EnvelopeKind_GetLabel(l.kind, buf, 64);
        EXPECT_STREQ(l.text, buf);
    }
    EXPECT_EQ(ENVCURVE_HOLD, EnvelopeKind_DefaultCurve(ENVKIND_MUTE));
    EXPECT_EQ(ENVCURVE_LINEAR, EnvelopeKind_DefaultCurve(ENVKIND_BUSSEND_A));
    // A kind without a default curve of its own falls back to linear.
    EXPECT_EQ(ENVCURVE_LINEAR, EnvelopeKind_DefaultCurve(350));
    EXPECT_EQ(ENVCURVE_SMOOTH, EnvelopeKind_DefaultCurve(ENVKIND_TRANSITION));
}

}  // namespace
