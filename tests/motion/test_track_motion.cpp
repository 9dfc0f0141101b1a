// Track motion keys and their evaluation for the compositor.
#include "../model/model_fixture.h"

#include <cmath>

#include "model/track_motion.h"

namespace {

// The fixture gives each test one new video track. block points into that track, so it may be used
// only while the track exists.
class TrackMotionTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        track = AddTrack(TRACKTYPE_VIDEO);
        ASSERT_NE(nullptr, track);
        block = &track->block.video.motion;
    }

    // Reads the Position list (index 0) of the track's own motion, as the compositor would at that
    // time.
    tBOUNDINGEDITBOX PositionAt(int64_t time, double aspect = 0.0)
    {
        tBOUNDINGEDITBOX box;
        TrackMotion_GetBoxAt(&box, block, 0, TRACKMOTION_POSITION, time, 1, aspect);
        return box;
    }

    // A second Position key at time with the centre moved to (x, y).
    void KeyAt(int64_t time, double x, double y, int32_t type = 0)
    {
        // The box starts as what the motion already gives at this time, so size and depth stay as
        // they are and only the centre moves.
        tBOUNDINGEDITBOX box = PositionAt(time);
        box.centre.x = x;
        box.centre.y = y;
        TrackMotion_SetBoxAt(block, TRACKMOTION_POSITION, time, &box, 0);
        // The key is looked up again by its time after the set, because a new key may shift the
        // indices. A type of 1 is a hold, as the tests below use it.
        TrackMotion_Keys(block->apLists[0])[TrackMotion_FindKeyAtTime(block->apLists[0], time)].nType = type;
    }

    tTRACK* track = nullptr;
    tTRACKMOTION* block = nullptr;
};

TEST_F(TrackMotionTest, NewTrackHasDefaultMotion)
{
    ASSERT_TRUE(block->dwFlags & TRKMOTION_PRESENT);
    EXPECT_TRUE(track->block.video.parentMotion.dwFlags & TRKMOTION_PARENT);
    // One key per list is the starting point the other tests count from: the first KeyAt at a
    // later time makes two.
    for (tNKLIST* list : block->apLists)
        ASSERT_EQ(1, list->nCount);
    const tTRACKMOTIONKEY* shadow = TrackMotion_Keys(block->apLists[TRACKMOTION_SHADOW]);
    EXPECT_DOUBLE_EQ(0.05, shadow->box.centre.x);
    EXPECT_EQ(1.0f, shadow->afColor[3]);
    const tTRACKMOTIONKEY* glow = TrackMotion_Keys(block->apLists[TRACKMOTION_GLOW]);
    EXPECT_EQ(1.0f, glow->afColor[2]);
    EXPECT_DOUBLE_EQ(0.5, glow->dIntensity);
    const tTRACKMOTIONKEY* pos = TrackMotion_Keys(block->apLists[0]);
    EXPECT_DOUBLE_EQ(block->dOutputAspect, pos->box.size.x);
    EXPECT_DOUBLE_EQ(0.05, pos->box.size.z);
    EXPECT_DOUBLE_EQ(1.0, pos->dSmoothness);
    // Untouched: no motion to show.
    EXPECT_EQ(0, TrackMotion_HasEffect(block, 2 | 4 | 8));
    KeyAt(10000000, 0.5, 0.0);
    // The same flag 8 was part of the mask that gave 0 above, so it is the new key that makes the
    // motion count.
    EXPECT_EQ(1, TrackMotion_HasEffect(block, 8));
    EXPECT_EQ(1, TrackMotion_IsEffectEnabled(block, 0));
    EXPECT_EQ(0, TrackMotion_IsEffectEnabled(block, 1));
}

TEST_F(TrackMotionTest, EvaluatesBetweenAndOutsideKeys)
{
    // Time 0 already has the default key, so this changes that key and adds none.
    KeyAt(0, 0.0, 0.0);
    KeyAt(10000000, 1.0, 0.5);
    // Outside the keys: the nearest key, no spline.
    EXPECT_DOUBLE_EQ(0.0, PositionAt(-5).centre.x);
    EXPECT_DOUBLE_EQ(1.0, PositionAt(20000000).centre.x);
    // Exactly at a key: that key.
    EXPECT_DOUBLE_EQ(1.0, PositionAt(10000000).centre.x);
    // Two keys: the path is the straight chord (no neighbours to bend it).
    tBOUNDINGEDITBOX mid = PositionAt(5000000);
    // Halfway between the keys: x from 0 to 1 gives 0.5, y from 0 to 0.5 gives 0.25.
    EXPECT_NEAR(0.5, mid.centre.x, 1e-12);
    EXPECT_NEAR(0.25, mid.centre.y, 1e-12);

    // Hold keeps the left key's values to the next key.
    TrackMotion_Keys(block->apLists[0])[0].nType = 1;
    // One unit before the next key at 10000000, still the left key's 0.0 and nothing blended in.
    EXPECT_DOUBLE_EQ(0.0, PositionAt(9999999).centre.x);
    // The width follows the current output aspect.
    EXPECT_NEAR(2 * block->dOutputAspect, PositionAt(0, 2 * block->dOutputAspect).size.x, 1e-12);
}

TEST_F(TrackMotionTest, InsertingKeepsTheMotion)
{
    KeyAt(0, 0.0, 0.0);
    KeyAt(10000000, 1.0, 1.0);
    KeyAt(20000000, 0.0, 2.0);
    // Taken before the insert, since the new key must hold just what the motion showed here.
    const tBOUNDINGEDITBOX before = PositionAt(7000000);
    const int32_t at = TrackMotion_InsertKeyAt(block, 0, 7000000);
    // The keys stand at 0, 10000000 and 20000000, so 7000000 lands at index 1 and the count goes
    // from 3 to 4.
    EXPECT_EQ(1, at);
    EXPECT_EQ(4, block->apLists[0]->nCount);
    EXPECT_EQ(at, TrackMotion_InsertKeyAt(block, 0, 7000000));   // already there
    EXPECT_EQ(4, block->apLists[0]->nCount);
    EXPECT_NEAR(before.centre.x, TrackMotion_Keys(block->apLists[0])[at].box.centre.x, 1e-12);
    // After the last key: a whole copy of it, selection included.
    TrackMotion_Keys(block->apLists[0])[3].dwFlags = TRKMOTIONKEY_SELECTED;
    // The four keys have indices 0 to 3, so a key past the last one gets index 4.
    EXPECT_EQ(4, TrackMotion_InsertKeyAt(block, 0, 30000000));
    EXPECT_EQ(TRKMOTIONKEY_SELECTED, TrackMotion_Keys(block->apLists[0])[4].dwFlags);
}

TEST_F(TrackMotionTest, ParentFlagMustMatchAndShadowFollowsPosition)
{
    tBOUNDINGEDITBOX box;
    // The block is the track's own motion, but the call asks for a parent one: the answer is 0.
    EXPECT_EQ(0, TrackMotion_Evaluate(&box, nullptr, block, 1, 0, 0, 0, 0.0));
    TrackMotion_GetBoxAt(&box, &track->block.video.parentMotion, 0, 0, 0, 1, 0.0);
    EXPECT_DOUBLE_EQ(block->dOutputAspect, box.size.x);   // the own block's default

    // A zeroed motion has neither flags nor key lists, yet reading it must still give the default
    // depth of 0.05.
    tTRACKMOTION never = {};
    TrackMotion_GetBoxAt(&box, &never, 0, 0, 0, 0, 0.0);
    EXPECT_DOUBLE_EQ(0.05, box.size.z);

    tBOUNDINGEDITBOX shadow0;
    TrackMotion_GetBoxAt(&shadow0, block, 0, TRACKMOTION_SHADOW, 0, 1, 0.0);
    KeyAt(0, 0.4, -0.3);
    tBOUNDINGEDITBOX shadow1;
    TrackMotion_GetBoxAt(&shadow1, block, 0, TRACKMOTION_SHADOW, 0, 1, 0.0);
    // The shadow's own key is untouched: it moves by just what Position moved, 0.4 across and -0.3
    // in y.
    EXPECT_NEAR(shadow0.centre.x + 0.4, shadow1.centre.x, 1e-12);
    EXPECT_NEAR(shadow0.centre.y - 0.3, shadow1.centre.y, 1e-12);

    // A relative set stores the box unmerged from Position: reading it merged gives it back.
    tBOUNDINGEDITBOX wanted = shadow1;
    wanted.centre.x += 0.1;
    EXPECT_EQ(0, TrackMotion_SetBoxAt(block, TRACKMOTION_SHADOW, 0, &wanted, 1));
    TrackMotion_GetBoxAt(&box, block, 0, TRACKMOTION_SHADOW, 0, 1, 0.0);
    EXPECT_NEAR(wanted.centre.x, box.centre.x, 1e-12);

    tTRACKMOTIONFX fx = {{0.1f, 0.2f, 0.3f, 1.0f}, 0.2, 0.7, 1};
    EXPECT_EQ(1, TrackMotion_SetEffectParamsAt(&fx, block, TRACKMOTION_SHADOW, 10000000));
    tTRACKMOTIONFX got = {};
    ASSERT_EQ(1, TrackMotion_GetEffectParamsAt(&got, block, TRACKMOTION_SHADOW, 5000000));
    // The key at 0 has intensity 0.0 and the new one at 10000000 has 0.7, so the middle gives
    // 0.35.
    EXPECT_NEAR((0.0 + 0.7) / 2, got.dIntensity, 1e-12);
    EXPECT_EQ(1, got.nList);
    // Position carries no effect parameters, so setting them there is refused.
    EXPECT_EQ(0, TrackMotion_SetEffectParamsAt(&fx, block, TRACKMOTION_POSITION, 0));
}

TEST_F(TrackMotionTest, DuplicateTrackCopiesItsMotion)
{
    KeyAt(10000000, 0.7, 0.1);
    tTRACK* copy = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Duplicate(project, track, &copy, -1));
    const tTRACKMOTION& m = copy->block.video.motion;
    ASSERT_EQ(2, m.apLists[0]->nCount);
    // The copy needs key lists and an owner of its own; with shared lists, an edit on one track
    // would change the other.
    EXPECT_NE(block->apLists[0], m.apLists[0]);
    EXPECT_EQ(copy, m.pOwner);
    EXPECT_DOUBLE_EQ(0.7, TrackMotion_Keys(m.apLists[0])[1].box.centre.x);
}

}  // namespace
