// The surround pan keyframe rows of an audio track: which tracks have them, the rows' points read
// and changed (the position row moving both coordinates point for point), added and deleted, and
// the track's lanes made of them with their undo steps; and the surround state and position writes
// of a track's parameters.
#include "model_fixture.h"

#include <math.h>

#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/keyframe_lanes.h"
#include "model/param_set.h"
#include "model/surround_envelopes.h"
#include "model/surround_rows.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"

namespace {

// Times count 100 ns units, ten million to the second, so the points at 0, 2 and 4 s lie at 0,
// 20000000 and 40000000.
const int64_t kSecond = 10000000;

// Gives the tests one audio track in a project whose master mode allows surround lanes. The
// envelopes are left to MakeEnvelopes, so that a test can first look at the track without them.
class SurroundRows : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // Mode 2 is needed for the lanes: with mode 1 the lane summary answers 0 even when the
        // points exist.
        project->audio.nMasterMode = 2;
        track = AddTrack(TRACKTYPE_AUDIO);
        ASSERT_NE(nullptr, track);
    }
    // The four envelopes, the position pair with points at 0, 2 and 4 s.
    void MakeEnvelopes()
    {
        // The envelope calls below get the set and not the project, so the lock is taken here and
        // held until the function returns.
        CProjectLock hold(project, 1);
        // x and y have the same times index for index. The position row depends on this pairing,
        // since one index names a point in both envelopes.
        const tNKENVELOPE_PT x[3] = {{0, -0.5f, ENVCURVE_LINEAR, {}, 0, 0},
                                     {2 * kSecond, 0.0f, ENVCURVE_LINEAR, {}, 0, 0},
                                     {4 * kSecond, 0.5f, 0, {}, 0, 0}};
        const tNKENVELOPE_PT y[3] = {{0, 1.0f, ENVCURVE_LINEAR, {}, 0, 0},
                                     {2 * kSecond, 0.0f, ENVCURVE_LINEAR, {}, 0, 0},
                                     {4 * kSecond, -1.0f, 0, {}, 0, 0}};
        const tNKENVELOPE_PT one[1] = {{0, 0.5f, 0, {}, 0, 0}};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&track->envelopes, 0, ENVSET_SPAN_TRACK, -1, 1, 0, ENVKIND_PAN, 3, x));
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&track->envelopes, 0, ENVSET_SPAN_TRACK, -1, 1, 0,
                                                      ENVKIND_SURROUNDPAN, 3, y));
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&track->envelopes, 0, ENVSET_SPAN_TRACK, 0, 1, 0, ENVKIND_CENTER, 1, one));
        ASSERT_EQ(NK_S_OK,
                  EnvelopeSet_CreateEnvelope(&track->envelopes, 0, ENVSET_SPAN_TRACK, 0, 1, 0, ENVKIND_SMOOTHNESS, 1, one));
    }
    // Answers -1 for a missing envelope or an index past the end, which no real point time here
    // equals. The index has no lower check, so n must be 0 or more.
    int64_t TimeOf(int32_t kind, int32_t n)
    {
        const tENVELOPE* e = EnvelopeSet_Find(&track->envelopes, kind);
        return e && n < Envelope_GetCount(e) ? Envelope_Points(e)[n].nTime : -1;
    }
    // The tests compare this count with one taken earlier, so the steps that the setup may have
    // left do not matter.
    uint32_t UndoCount() { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project))); }
    tTRACK* track = nullptr;
};

TEST_F(SurroundRows, TracksWithRowsAndTheirLanes)
{
    // Without points no rows; with them three lanes, while the track may pan in surround.
    EXPECT_FALSE(Automation_HasSurroundPanPoints(&track->envelopes));
    // With a null summary the call still answers the number of lanes.
    EXPECT_EQ(0, Track_GetKeyframeLaneSummary(track, 0, nullptr));
    MakeEnvelopes();
    EXPECT_TRUE(Automation_HasSurroundPanPoints(&track->envelopes));
    // The first case is the one with lanes, and each later case changes one field of it. The mask
    // 0x37 has bit 3 (0x8) clear, the bit that the last case sets alone.
    struct Case {
        const char* label;
        int32_t mode, bus, speakers, lanes;
    } const cases[] = {
        {"5.1, to the master", 2, 0, 0x37, 3},
        {"stereo", 1, 0, 0x37, 0},
        {"to a bus", 2, 1, 0x37, 0},
        {"to the LFE alone", 2, 0, 0x8, 0},
    };
    for (const Case& c : cases) {
        project->audio.nMasterMode = c.mode;
        track->block.audio.nOutputBus = c.bus;
        track->block.audio.nSpeakerMask = c.speakers;
        EXPECT_EQ(c.lanes, Track_GetKeyframeLaneSummary(track, 0, nullptr)) << c.label;
    }
    // The last case left the mask at 0x8, which gives no lanes, so the surround settings have to
    // be put back before the summary is filled.
    project->audio.nMasterMode = 2;
    track->block.audio.nOutputBus = 0;
    track->block.audio.nSpeakerMask = 0x37;
    tKEYFRAMELANES s;
    ASSERT_EQ(3, Track_GetKeyframeLaneSummary(track, 0, &s));
    const wchar_t* names[3] = {L"Surround Position", L"Center Level", L"Smoothness"};
    for (int lane = 0; lane < 3; ++lane) {
        wchar_t name[64];
        Track_GetLaneName(track, lane, &s, name, 64, nullptr);
        EXPECT_STREQ(names[lane], name);
    }
    // Lane 0 stands for two envelopes of three points, yet counts 3 and not 6: a pair of
    // coordinates is one keyframe.
    EXPECT_EQ(3, Track_GetLaneKeyframeCount(track, 0, &s));
    EXPECT_EQ(1, Track_GetLaneKeyframeCount(track, 1, &s));
    // A video track never has them.
    EXPECT_EQ(0, SurroundRow_GetPointCount(nullptr, 0));
    // The rows are numbered 0 to 2, and a row past them has no points.
    EXPECT_EQ(0, SurroundRow_GetPointCount(&track->envelopes, 3));
}

TEST_F(SurroundRows, PointsAreReadMovedAddedAndDeletedPointForPoint)
{
    MakeEnvelopes();
    // The row calls take the envelope set alone, so the test itself holds the lock. It is taken
    // after MakeEnvelopes, which has a lock of its own.
    CProjectLock hold(project, 1);
    tENVELOPESET* set = &track->envelopes;
    int32_t curve = 0;
    int64_t time = 0, kept = 0;
    // Starts at 1 so that the 0 expected below must have been written by the call.
    int selected = 1;
    ASSERT_EQ(1, SurroundRow_GetPoint(set, 0, 1, &curve, &time, &selected, &kept));
    EXPECT_EQ(2 * kSecond, time);
    EXPECT_EQ(ENVCURVE_LINEAR, curve);
    EXPECT_EQ(0, selected);
    EXPECT_EQ(0, SurroundRow_GetPoint(set, 0, 3, nullptr, nullptr, nullptr, nullptr));
    // 3 s lies between point 1 (2 s) and point 2 (4 s), and the earlier one is found.
    EXPECT_EQ(1, SurroundRow_FindPoint(set, 0, 3 * kSecond));
    // Moving a position point moves both coordinates, between its neighbours only; the first stays.
    struct { int32_t n; int64_t to, expected; } const moves[] = {
        {1, 3 * kSecond, 3 * kSecond}, {1, 9 * kSecond, 4 * kSecond}, {1, kSecond / 2, kSecond / 2}, {0, kSecond, 0},
    };
    // The moves build on one another. Point 1 goes from 2 s to 3 s, is stopped at point 2's 4 s
    // when sent to 9 s, then goes back to 0.5 s. Point 0 stays at 0, and the call still answers 1.
    // The row is left with points at 0, 0.5 and 4 s.
    for (const auto& m : moves) {
        ASSERT_EQ(1, SurroundRow_SetPoint(set, 0, m.n, nullptr, &m.to, nullptr, nullptr));
        EXPECT_EQ(m.expected, TimeOf(ENVKIND_PAN, m.n)) << m.to;
        EXPECT_EQ(m.expected, TimeOf(ENVKIND_SURROUNDPAN, m.n)) << m.to;
    }
    const int on = 1;
    const int64_t saved = 77;
    // Null arguments leave their fields alone: here the mark and the kept time change, while curve
    // and time stay.
    ASSERT_EQ(1, SurroundRow_SetPoint(set, 0, 2, nullptr, nullptr, &on, &saved));
    ASSERT_EQ(1, SurroundRow_GetPoint(set, 0, 2, nullptr, nullptr, &selected, &kept));
    EXPECT_EQ(1, selected);
    EXPECT_EQ(77, kept);
    // An added point carries the envelopes' values there; the pair stays aligned.
    const float x = (float)Envelope_GetValueAt(EnvelopeSet_Find(set, ENVKIND_PAN), 3 * kSecond, -1);
    // The answer is the index of the new point: 3 s falls between 0.5 s and 4 s, so it becomes
    // point 2 and the old point 2 becomes 3. x had to be read before this, while the curve was
    // still without the point.
    EXPECT_EQ(2, SurroundRow_AddPoint(set, 0, 3 * kSecond));
    EXPECT_EQ(4, SurroundRow_GetPointCount(set, 0));
    EXPECT_EQ(3 * kSecond, TimeOf(ENVKIND_SURROUNDPAN, 2));
    EXPECT_FLOAT_EQ(x, Envelope_Points(EnvelopeSet_Find(set, ENVKIND_PAN))[2].fValue);
    EXPECT_EQ(1, SurroundRow_AddPoint(set, 1, 2 * kSecond));
    EXPECT_EQ(2, SurroundRow_GetPointCount(set, 1));
    // Deleting: both coordinates lose the point; the first point cannot go.
    EXPECT_EQ(1, SurroundRow_DeletePoint(set, 0, 2));
    EXPECT_EQ(3, Envelope_GetCount(EnvelopeSet_Find(set, ENVKIND_SURROUNDPAN)));
    EXPECT_EQ(0, SurroundRow_DeletePoint(set, 0, 0));
    // The tracked mark: one point of the row.
    SurroundRow_SelectPoint(set, 0, 1);
    EXPECT_EQ(1, SurroundRow_GetSelectedPoint(set, 0));
    SurroundRow_SelectPoint(set, 0, 2);
    EXPECT_EQ(2, SurroundRow_GetSelectedPoint(set, 0));
    // Index -1 takes the mark away. No mark is then answered by 3, one past the last index, while
    // a missing set answers -1.
    SurroundRow_SelectPoint(set, 0, -1);
    EXPECT_EQ(3, SurroundRow_GetSelectedPoint(set, 0)) << "none: the count";
    EXPECT_EQ(-1, SurroundRow_GetSelectedPoint(nullptr, 0));
}

TEST_F(SurroundRows, LaneEditsOfTheRowsAreUndoSteps)
{
    MakeEnvelopes();
    tKEYFRAMELANES s;
    Track_GetKeyframeLaneSummary(track, 0, &s);
    const uint32_t steps = UndoCount();
    // The edits of one step stand between begin and end. The last argument of the end call
    // decides: 1 keeps the step, 0 gives it up.
    ASSERT_TRUE(NK_SUCCEEDED(Track_BeginLaneUndo(track, 0, &s, EDITKIND_LANEKEYFRAME)));
    // The 1 means success and is not an index: between 2 s and 4 s the new keyframe is number 2,
    // which the move below uses.
    EXPECT_EQ(1, Track_InsertLaneKeyframe(track, 0, &s, 3 * kSecond));
    Track_EndLaneUndo(track, 1);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(4, Track_GetLaneKeyframeCount(track, 0, &s));
    // A move given up leaves nothing.
    ASSERT_TRUE(NK_SUCCEEDED(Track_BeginLaneUndo(track, 0, &s, EDITKIND_LANECHANGE)));
    const int64_t t = 3 * kSecond + kSecond / 2;
    EXPECT_EQ(1, Track_SetLaneKeyframe(track, 0, 2, &s, nullptr, &t, nullptr, nullptr, nullptr, nullptr));
    Track_EndLaneUndo(track, 0);
    EXPECT_EQ(steps + 1, UndoCount());
    // Undo takes the inserted point out of both coordinates.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    // The track is fetched again from the project's list, because the pointer held before the undo
    // may not outlast it.
    track = static_cast<tTRACK**>(Project_GetTracks(project)->pItems)[0];
    EXPECT_EQ(3, Envelope_GetCount(EnvelopeSet_Find(&track->envelopes, ENVKIND_PAN)));
    EXPECT_EQ(3, Envelope_GetCount(EnvelopeSet_Find(&track->envelopes, ENVKIND_SURROUNDPAN)));
}

TEST_F(SurroundRows, TheStateAndPositionWritesOfATrack)
{
    CParamSet* set = static_cast<CParamSet*>(track->pParamSet);
    // Differs from the 0x37 used for the lanes, so that the state read below can be seen to carry
    // this track's own mask.
    track->block.audio.nSpeakerMask = 0x33;
    // A front-back change alone is an undo step.
    const uint32_t steps = UndoCount();
    EXPECT_EQ(1, Track_WriteSurroundPositionNow(track, 0.0f, 0.75f));
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_FLOAT_EQ(0.75f, set->GetValue(PARAM_SURROUNDY_STATIC, 0));
    // The left-right coordinate is kept in the static pan parameter, the front-back one in a
    // parameter of its own.
    EXPECT_EQ(1, Track_WriteSurroundPositionNow(track, 0.25f, -0.5f));
    EXPECT_FLOAT_EQ(0.25f, set->GetValue(PARAM_PAN_STATIC, 0));
    EXPECT_FLOAT_EQ(-0.5f, set->GetValue(PARAM_SURROUNDY_STATIC, 0));
    EXPECT_EQ(0, Track_WriteSurroundPositionNow(track, 0.25f, -0.5f)) << "the same position writes nothing";
    tSURROUNDPANSTATE st;
    Track_GetSurroundPanState(track, &st, 0);
    EXPECT_FLOAT_EQ(0.25f, st.x);
    EXPECT_FLOAT_EQ(-0.5f, st.y);
    EXPECT_EQ(0x33, st.speakers);
    EXPECT_EQ(0, Track_WriteSurroundPositionNow(nullptr, 0, 0));
    // The Film model's circle.
    struct { double x, y, ex, ey; } const points[] = {{1, 1, sqrt(0.5), sqrt(0.5)}, {0.3, -0.4, 0.3, -0.4}, {0, -2, 0, -1}};
    // A point outside the unit circle is pulled to its edge in the same direction: (1, 1) has
    // length 1.414 and becomes (0.707, 0.707), and (0, -2) becomes (0, -1). (0.3, -0.4) has length
    // 0.5 and stays as it is.
    for (const auto& p : points) {
        double x = p.x, y = p.y;
        SurroundPan_ClampToCircle(&x, &y);
        EXPECT_NEAR(p.ex, x, 1e-9);
        EXPECT_NEAR(p.ey, y, 1e-9);
    }
}

} // namespace
