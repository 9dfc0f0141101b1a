/*
 * Checks the values a project derives from its track list: effective mute, nesting depth with its
 * parent and child marks, and display numbers, plus type solo and the walk over events. The mute
 * and nesting tests write flags and depths straight into the tracks, run the project-wide update,
 * then compare every track in list order. An update has to follow each change to those inputs,
 * since direct writes recompute nothing.
 */
#include "model_fixture.h"

#include "include/prefs.h"
#include "model/track_compute.h"

#include <vector>

namespace {

class ComputeTest : public ModelTest {
protected:
    void TearDown() override
    {
        // The mute test writes typeSolo into the global preferences, which outlive the fixture's
        // project, so they are put back for the next test.
        g_Prefs = g_DefaultPrefs;
        ModelTest::TearDown();
    }
    std::vector<bool> Muted()
    {
        std::vector<bool> m;
        for (int32_t i = 0; i < project->pTracks->nCount; ++i)
            m.push_back((Tracks()[i]->dwFlags & TRKF_EFFECTIVEMUTE) != 0);
        return m;
    }
    tTRACK** Tracks() { return static_cast<tTRACK**>(project->pTracks->pItems); }
    // Writes both bits directly because Track_SetFlags clears mute when it sets solo, and one row
    // needs a track that is both. Other flag bits are kept.
    void Set(tTRACK* t, bool solo, bool mute)
    {
        t->dwFlags = (t->dwFlags & ~(TRKF_SOLO | TRKF_MUTE)) | (solo ? TRKF_SOLO : 0u) | (mute ? TRKF_MUTE : 0u);
    }
};

TEST_F(ComputeTest, SoloAndMuteOfAudioTracks)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* b = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    struct Row {
        bool soloA, muteA, soloB, muteB;
        int32_t typeSolo;
        std::vector<bool> muted;
    } rows[] = {
        {true, false, false, false, 0, {false, true, false}},
        {true, false, true, false, 0, {false, false, false}},
        {true, true, false, false, 0, {true, true, false}},   // a soloed track that is muted stays muted
        {false, false, false, true, 0, {false, true, false}},
        {false, false, false, false, 2, {false, false, true}},  // solo by type: audio
        {false, false, false, false, 3, {true, true, false}},
    };
    for (const Row& r : rows) {
        Set(a, r.soloA, r.muteA);
        Set(b, r.soloB, r.muteB);
        g_Prefs.typeSolo = r.typeSolo;
        Project_UpdateEffectiveMute(project);
        EXPECT_EQ(r.muted, Muted()) << r.soloA << r.muteA << r.soloB << r.muteB << " type " << r.typeSolo;
    }
    (void)v;
}

TEST_F(ComputeTest, NestingNormalisesAndMarksParentsAndChildren)
{
    // The depth may grow by only one from a track to the next, so the first 3 becomes 1. The
    // second 3 was equal to it and stays its sibling at 1 instead of becoming 2.
    int32_t depths[] = {0, 3, 3, 0};
    std::vector<tTRACK*> v;
    for (int32_t d : depths) {
        v.push_back(AddTrack(TRACKTYPE_VIDEO));
        v.back()->nNestingDepth = d;
    }
    Project_UpdateCompositeNesting(project);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 1, 0}),
              (std::vector<int32_t>{v[0]->nNestingDepth, v[1]->nNestingDepth, v[2]->nNestingDepth, v[3]->nNestingDepth}));
    // Masking with 0x60 and comparing for equality also shows that no other bit of the mask is
    // set.
    EXPECT_EQ(VTRKSW_COMPOSITEPARENT, v[0]->block.video.dwSwitches & 0x60);
    EXPECT_EQ(VTRKSW_COMPOSITECHILD, v[1]->block.video.dwSwitches & 0x60);
    EXPECT_EQ(VTRKSW_COMPOSITECHILD, v[2]->block.video.dwSwitches & 0x60);
    EXPECT_EQ(0u, v[3]->block.video.dwSwitches & 0x60);
    EXPECT_TRUE(Track_IsCompositeAncestor(2, 0, project->pTracks));
    EXPECT_FALSE(Track_IsCompositeAncestor(3, 0, project->pTracks));
    EXPECT_TRUE(Track_IsCompositeAncestorOf(v[0], v[1], project->pTracks));

    // A child under a muted parent is muted even when soloed; soloing a child mutes its sibling.
    Set(v[0], false, true);
    Set(v[1], true, false);
    Project_UpdateEffectiveMute(project);
    EXPECT_EQ((std::vector<bool>{true, true, true, false}), Muted());
    // v[1] is still soloed here. Only its sibling v[2] is muted; the parent and the top-level v[3]
    // are left alone.
    Set(v[0], false, false);
    Project_UpdateEffectiveMute(project);
    EXPECT_EQ((std::vector<bool>{false, false, true, false}), Muted());
    // Soloing the top track: its sibling at the top is muted, and with it the sibling's children.
    Set(v[1], false, false);
    Set(v[3], true, false);
    Project_UpdateEffectiveMute(project);
    EXPECT_EQ((std::vector<bool>{true, true, true, false}), Muted());
}

TEST_F(ComputeTest, NumbersSkipHiddenTracksAndTypeSoloToggles)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* b = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* c = AddTrack(TRACKTYPE_VIDEO);
    // A hidden track keeps its list index but uses up no display number, so c is shown as 2 while
    // its index is 2 as well.
    ASSERT_EQ(NK_S_OK, Track_SetFlags(b, TRKF_HIDDEN, TRKF_HIDDEN));
    EXPECT_EQ((std::vector<int32_t>{1, -2, 2}), (std::vector<int32_t>{a->nDisplayNumber, b->nDisplayNumber, c->nDisplayNumber}));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), (std::vector<int32_t>{a->nListIndex, b->nListIndex, c->nListIndex}));

    EXPECT_EQ(NK_S_FALSE, Project_SetTypeSolo(project, 7)) << "nothing on and nothing asked";
    ASSERT_EQ(NK_S_OK, Project_SetTypeSolo(project, TRACKTYPE_VIDEO));
    EXPECT_EQ(TRACKTYPE_VIDEO, Project_GetTypeSolo(project));
    ASSERT_EQ(NK_S_OK, Project_SetTypeSolo(project, TRACKTYPE_VIDEO)) << "the current type turns it off";
    EXPECT_EQ(0, Project_GetTypeSolo(project));
}

TEST_F(ComputeTest, WalkOverEveryEventStopsAtTheFirstAnswer)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* b = AddTrack(TRACKTYPE_AUDIO);
    AddEvent(a, 0, 10);
    AddEvent(a, 20, 10);
    AddEvent(b, 5, 10);
    // Static, so the lambdas can count without a capture and still convert to a plain function
    // pointer.
    static int seen;
    seen = 0;
    EXPECT_EQ(0, Project_ForEachEvent(project, [](tEVENT*, void*) { ++seen; return 0; }, nullptr, 0));
    EXPECT_EQ(3, seen);
    seen = 0;
    // The second of three events answers 9; the walk hands that value back and leaves the third
    // unvisited.
    EXPECT_EQ(9, Project_ForEachEvent(project, [](tEVENT*, void*) { return ++seen == 2 ? 9 : 0; }, nullptr, 2));
    EXPECT_EQ(2, seen);
}

}  // namespace
