// Keyframe lanes of tracks and of the video output: numbering across effects, motion and
// compositing, keyframe edits on a lane, keyframes moving with events, compositing modes, and the
// video bus row's lanes.
#include "model_fixture.h"

#include "model/keyframe_lanes.h"
#include "model/model_hooks.h"
#include "model/track_motion.h"
#include "model/output_fx.h"
#include "model/project_lock.h"
#include "model/video_fx.h"
#include "nkplugin.h"
#include "persist/undo_buffer.h"

#include <map>
#include <tuple>
#include <vector>

namespace {

const int64_t kSecond = 10000000;

// Track motion as the motion code would give it: one keyframe list per track, parent and item.
struct FakeMotion {
    // Indexed by the hooks' parent argument: 0 for the track's own motion, 1 for its parent
    // motion. Both start true, so motion lanes show until a test clears them.
    bool effect[2] = {true, true};
    // Looking up a list with operator[] makes an empty one, so an item that was given no keys
    // counts 0 instead of failing.
    std::map<std::tuple<tTRACK*, int, int32_t>, std::vector<tLANEKEY>> keys;
} g_Motion;

bool MotionHasEffect(tTRACK*, int parent)
{
    return g_Motion.effect[parent];
}
int32_t MotionCount(tTRACK* t, int parent, int32_t item)
{
    return static_cast<int32_t>(g_Motion.keys[{t, parent, item}].size());
}
bool MotionGet(tTRACK* t, int parent, int32_t item, int32_t key, tLANEKEY* out)
{
    auto& k = g_Motion.keys[{t, parent, item}];
    if (key < 0 || key >= static_cast<int32_t>(k.size()))
        return false;
    *out = k[key];
    return true;
}
bool MotionSwap(tTRACK* t, int parent, int32_t item, int32_t a, int32_t b)
{
    auto& k = g_Motion.keys[{t, parent, item}];
    std::swap(k.at(a), k.at(b));
    return true;
}
int32_t FiveOne(tTRACK*)
{
    return 3;
}

// Installs the fake motion and surround functions for the length of a test. SetUp also resets
// g_Motion, a global that tests change, so that a motion switch cleared in one test does not carry
// over into the next.
class LanesTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        g_Motion = FakeMotion{};
        tLANEHOOKS hooks = {};
        hooks.pfnMotionHasEffect = MotionHasEffect;
        hooks.pfnMotionCount = MotionCount;
        hooks.pfnMotionGet = MotionGet;
        hooks.pfnMotionSwap = MotionSwap;
        hooks.pfnSurroundLanes = FiveOne;
        KeyframeLanes_SetHooks(&hooks);
    }
    void TearDown() override
    {
        KeyframeLanes_SetHooks(nullptr);
        ModelTest::TearDown();
    }
    // The chain may still be null, as its address is passed and the insert can create the list. A
    // failed insert is reported by EXPECT, since ASSERT cannot be used in a function that returns
    // a value, and the caller then gets null.
    tNKVIDEOFILTERCACHE* Add(tNKLIST** chain, const GUID& clsid = CLSID_NkBrightnessFx)
    {
        tNKVIDEOFILTERCACHE* c = VideoFx_InsertPlugIn(chain, clsid, -1, -1);
        EXPECT_NE(nullptr, c);
        return c;
    }
    void Keys(tNKVIDEOFILTERCACHE* c, std::initializer_list<int64_t> times)
    {
        for (int64_t t : times)
            NkVideoKeyframe_InsertSmart(c, t, -1, -1);
    }
    // Returns the times in stored order without sorting them, so a comparison with a literal list
    // checks the order of the keyframes as well.
    std::vector<int64_t> Times(tNKVIDEOFILTERCACHE* c)
    {
        std::vector<int64_t> t;
        for (int32_t i = 0; i < NkVideoKeyframe_GetCount(c); ++i)
            t.push_back(NkVideoKeyframe_Get(c, i)->nTime);
        return t;
    }
};

TEST_F(LanesTest, LanesAreNumberedAcrossEffectsMotionAndCompositing)
{
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tVIDEOTRACKBLOCK& b = v->block.video;
    Add(&b.pFxChain);
    Add(&b.pFxChain)->dwFlags |= NKVFC_NOKEYFRAMES;   // no lane of its own
    Add(&b.pFxChain);
    b.composite.nMode = COMPOSITE_CUSTOM;
    Add(&b.composite.pCompositorChain, CLSID_NkBlendCompositor);
    Add(&b.composite.pCompositorChain, CLSID_NkBlendCompositor);
    b.dwSwitches |= VTRKSW_COMPOSITEPARENT;
    b.parentComposite.nMode = COMPOSITE_CUSTOM;
    Add(&b.parentComposite.pCompositorChain, CLSID_NkBlendCompositor);

    tKEYFRAMELANES s;
    // Two effects, three motion lanes, two compositors, three parent motion lanes and one parent
    // compositor make 11, so valid lanes run from 0 to 10. The effect without keyframes is left
    // out of the sum and counted in fxHidden.
    ASSERT_EQ(2 + 3 + 2 + 3 + 1, Track_GetKeyframeLaneSummary(v, 1, &s));
    EXPECT_EQ(1, s.fxHidden);
    struct Case {
        // The item is the place in the group's own chain, not a count of shown lanes: lane 1 is
        // the second visible effect but the third in the chain, so its item is 2.
        int32_t lane, group, item;
    } cases[] = {
        {0, LANEGROUP_FX, 0},           {1, LANEGROUP_FX, 2},           // the entry without a lane is skipped
        {2, LANEGROUP_MOTION, 0},       {4, LANEGROUP_MOTION, 2},
        {5, LANEGROUP_COMPOSITOR, 0},   {6, LANEGROUP_COMPOSITOR, 1},
        {7, LANEGROUP_PARENTMOTION, 0}, {9, LANEGROUP_PARENTMOTION, 2},
        {10, LANEGROUP_PARENTCOMPOSITOR, 0},
        {11, LANEGROUP_NONE, 0},        {-1, LANEGROUP_NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lane);
        // A value that no row expects, so the check fails if the call leaves item unwritten, also
        // for lanes -1 and 11, where 0 must come back.
        int32_t item = -7;
        EXPECT_EQ(c.group, Track_ResolveKeyframeLane(v, c.lane, &s, &item));
        EXPECT_EQ(c.item, item);
        EXPECT_EQ(c.group, Track_ResolveKeyframeLane(v, c.lane, &s, &item)) << "answered from the cache";
    }

    // How many lanes each setting gives.
    struct Setting {
        const char* label;
        // 3D source alpha cuts a motion group to one lane, and a mode other than custom drops the
        // compositor lanes while their chain stays. Row three has 2 effects, 3 motion lanes, 3
        // parent motion lanes and 1 parent compositor, 9 in all.
        int32_t mode, parentMode;
        bool motion, parentMotion;
        int32_t lanes;
    } settings[] = {
        {"3D source alpha shows only the position", COMPOSITE_3DSRCALPHA, COMPOSITE_3DSRCALPHA, true, true, 2 + 1 + 1},
        {"add shows all three motion lanes", COMPOSITE_ADD, COMPOSITE_ADD, true, true, 2 + 3 + 3},
        {"parent compositor lanes without an own custom mode", COMPOSITE_ADD, COMPOSITE_CUSTOM, true, true, 2 + 3 + 3 + 1},
        {"motion that changes nothing has no lanes", COMPOSITE_CUSTOM, COMPOSITE_ADD, false, false, 2 + 2},
    };
    for (const Setting& c : settings) {
        SCOPED_TRACE(c.label);
        b.composite.nMode = c.mode;
        b.parentComposite.nMode = c.parentMode;
        g_Motion.effect[0] = c.motion;
        g_Motion.effect[1] = c.parentMotion;
        EXPECT_EQ(c.lanes, Track_GetKeyframeLaneSummary(v, 1, nullptr));
    }
    // The preference that hides the video lanes.
    g_Prefs.keyframeLaneMask &= ~0x2u;
    // The second argument says whether the preference counts: with 1 the cleared bit hides the
    // video lanes, with 0 they are reported all the same.
    EXPECT_FALSE(Track_HasKeyframeLanes(v, 1));
    EXPECT_TRUE(Track_HasKeyframeLanes(v, 0));

    // A 5.1 audio track shows its surround panning.
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    // Bit 0x2 is still cleared here, so the three lanes also show that it does not hide those of
    // an audio track.
    EXPECT_EQ(3, Track_GetKeyframeLaneSummary(a, 1, &s));
    EXPECT_EQ(LANEGROUP_SURROUND, Track_ResolveKeyframeLane(a, 2, &s, nullptr));
    EXPECT_EQ(0, Track_InsertLaneKeyframe(a, 0, &s, 0)) << "surround lanes take no inserts";
}

// The steps build on each other: the keys that one leaves in the lane are what the next one starts
// from.
TEST_F(LanesTest, LaneKeyframesAreReadChangedSortedAndCopied)
{
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tNKVIDEOFILTERCACHE* c = Add(&v->block.video.pFxChain);
    Keys(c, {10, 30, 20});
    tKEYFRAMELANES s;
    Track_GetKeyframeLaneSummary(v, 0, &s);
    g_Motion.effect[0] = false;
    Track_GetKeyframeLaneSummary(v, 0, &s);
    ASSERT_EQ(3, Track_GetLaneKeyframeCount(v, 0, &s));
    // The search gives the last keyframe before the time, and 0 when there is none: with keys at
    // 10, 20 and 30, time 25 gives index 1.
    EXPECT_EQ(0, Track_FindLaneKeyframe(v, 0, &s, 5)) << "before the first keyframe";
    EXPECT_EQ(1, Track_FindLaneKeyframe(v, 0, &s, 25));
    int64_t negative = -5;
    int selected = 1;
    // The time -5 is raised to 0. The keyframe stays at index 2 although it is now the earliest,
    // so the lane is out of order until Track_SortLaneKeyframes runs.
    EXPECT_EQ(1, Track_SetLaneKeyframe(v, 0, 2, &s, nullptr, &negative, &selected, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::vector<int64_t>({10, 20, 0}), Times(c));
    int32_t tracked = 2;
    EXPECT_EQ(1, Track_SortLaneKeyframes(v, 0, &s, &tracked));
    EXPECT_EQ(std::vector<int64_t>({0, 10, 20}), Times(c));
    EXPECT_EQ(0, tracked) << "the tracked key follows its keyframe";
    int got = 0;
    // The selection set at index 2 is now read at index 0: it moved with its keyframe when the
    // lane was sorted.
    EXPECT_EQ(1, Track_GetLaneKeyframe(v, 0, 0, &s, nullptr, nullptr, &got, nullptr, nullptr));
    EXPECT_EQ(1, got);
    EXPECT_EQ(0, Track_GetLaneKeyframe(v, 0, 9, &s, nullptr, nullptr, nullptr, nullptr, nullptr));
    // A copy of keyframe 2 at 5: inserted before it, so the source index moves up.
    int32_t source = 2, count = 0;
    // The keys are 0, 10 and 20, and the source is the one at 20. The copy lands at index 1,
    // giving 0, 5, 10, 20, so the source is now at 3 and the count is 4.
    EXPECT_EQ(1, Track_AddLaneKeyframeAt(v, 0, &source, &count, &s, 5, 1));
    EXPECT_EQ(3, source);
    EXPECT_EQ(4, count);
    EXPECT_EQ(NKVKF_MOVED, NkVideoKeyframe_Get(c, 1)->dwFlags & NKVKF_MOVED);
    EXPECT_NE(NkVideoKeyframe_Get(c, 1)->hState, NkVideoKeyframe_Get(c, 3)->hState);
    EXPECT_EQ(1, Track_DeleteLaneKeyframe(v, 0, 1, &s));
    // Names and bypass.
    wchar_t name[64];
    int enabled = 0;
    EXPECT_EQ(1, Track_GetLaneName(v, 0, &s, name, 64, &enabled));
    EXPECT_STREQ(L"Tovin Brightness", name);
    EXPECT_EQ(1, enabled);
    EXPECT_EQ(1, Track_SetLaneFxEnabled(v, 0, &s, 0));
    Track_GetLaneName(v, 0, &s, name, 64, &enabled);
    EXPECT_EQ(0, enabled);
    // Selecting by range.
    Track_SelectKeyframesInRange(v, 10, 11);
    // The arguments 10 and 11 are a start and a length: the range reaches to 21 and takes in the
    // key at 20, which an end of 11 would leave out. The key at 0 was selected earlier and loses
    // that, so the call replaces the lane's selection instead of adding to it.
    std::vector<int> sel;
    for (int32_t k = 0; k < NkVideoKeyframe_GetCount(c); ++k)
        sel.push_back((NkVideoKeyframe_Get(c, k)->dwFlags & NKVKF_SELECTED) ? 1 : 0);
    EXPECT_EQ(std::vector<int>({0, 1, 1}), sel);
}

// A shift takes three calls inside one edit: the first marks the track, the second moves the keys
// under the given spans, and the last drops the mark and either restores or commits.
TEST_F(LanesTest, KeyframesMovingWithEventsParkWhatTheyCoverUntilTheEnd)
{
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tNKVIDEOFILTERCACHE* c = Add(&v->block.video.pFxChain);
    Keys(c, {2 * kSecond, 3 * kSecond, 4 * kSecond});
    g_Motion.effect[0] = false;
    const int64_t moved[] = {2 * kSecond, 2 * kSecond};   // the event at 2 s to 4 s
    // Cancel runs first because it puts the keys back at 2, 3 and 4 s. A commit removes one for
    // good, and a pass after it would start from other keys.
    for (int cancel : {1, 0}) {
        SCOPED_TRACE(cancel ? "cancel" : "commit");
        // Inside the caller's edit, as a drag of the event runs it.
        ASSERT_EQ(NK_S_OK, EditTx_Begin(project, EDITKIND_MOVEEVENT, nullptr));
        Track_BeginLaneKeyframeShift(v, moved, 1);
        EXPECT_NE(0u, v->dwFlags & TRKF_LANESHIFT);
        Track_ShiftLaneKeyframes(v, 2 * kSecond, moved, 1);
        // The keys at 2 and 3 s lie in the span and move 2 s later. The one at 4 s is not in it,
        // as the end is exclusive, but lies where the span lands. It gets the largest 64-bit time,
        // which keeps it in the list, last in order, until the shift ends.
        EXPECT_EQ(std::vector<int64_t>({4 * kSecond, 5 * kSecond, 0x7FFFFFFFFFFFFFFFLL}), Times(c))
            << "the keyframe at 4 s lies under the moved span and is parked";
        Track_EndLaneKeyframeShift(v, cancel);
        (void)EditTx_End(project, 0);
        EXPECT_EQ(0u, v->dwFlags & TRKF_LANESHIFT);
        if (cancel)
            EXPECT_EQ(std::vector<int64_t>({2 * kSecond, 3 * kSecond, 4 * kSecond}), Times(c));
        else
            EXPECT_EQ(std::vector<int64_t>({4 * kSecond, 5 * kSecond}), Times(c));
    }
    // Outside a shift nothing moves.
    Track_ShiftLaneKeyframes(v, kSecond, nullptr, 0);
    EXPECT_EQ(std::vector<int64_t>({4 * kSecond, 5 * kSecond}), Times(c));
}

// Events moved to another video track take the keys under them to the same effect there (the n-th
// of its class) and to the track motion when both have the same dimension; keys with no such lane
// there stay, and one undo puts both tracks back.
TEST_F(LanesTest, KeysOfEventsMovedToAnotherTrackGoToTheSameLaneThere)
{
    tTRACK* from = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* to = AddTrack(TRACKTYPE_VIDEO);
    g_Motion.effect[0] = false;
    tNKVIDEOFILTERCACHE* first = Add(&from->block.video.pFxChain);
    tNKVIDEOFILTERCACHE* second = Add(&from->block.video.pFxChain);
    // The source track has two effects of this class and the target has one, so the keys of the
    // second effect have nowhere to go.
    tNKVIDEOFILTERCACHE* there = Add(&to->block.video.pFxChain);
    Keys(first, {2 * kSecond, 3 * kSecond, 5 * kSecond});
    Keys(second, {2500 * kSecond / 1000});
    Keys(there, {kSecond, 3500 * kSecond / 1000});
    // Reads the position keys from the track's own motion block, not from g_Motion, and gives an
    // empty list when the track has none.
    auto motion = [](tTRACK* t) {
        std::vector<int64_t> out;
        const tNKLIST* l = t->block.video.motion.apLists[TRACKMOTION_POSITION];
        for (int32_t i = 0; l && i < l->nCount; ++i)
            out.push_back(TrackMotion_Keys(l)[i].nTime);
        return out;
    };
    {
        CProjectLock lock(project, 1);
        ASSERT_GE(TrackMotion_InsertKeyAt(&from->block.video.motion, TRACKMOTION_POSITION, 3 * kSecond), 0);
    }
    const std::vector<int64_t> fromMotion = motion(from);
    const uint32_t records = UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project)));
    const int64_t event[] = {2 * kSecond, 2 * kSecond};   // 2 s to 4 s, moved 1 s later

    // Into 3D motion the 2D keys do not go; the effects' keys do.
    to->block.video.composite.nMode = COMPOSITE_3DSRCALPHA;
    ASSERT_EQ(NK_S_OK, EditTx_Begin(project, EDITKIND_MOVEEVENT, nullptr));
    // The keys at 2 and 3 s go to 3 and 4 s on the other track, while 5 s lies outside the event
    // and stays. The landing span is 3 to 5 s, so the target's key at 3.5 s gives way and the one
    // at 1 s does not.
    Track_CarryLaneKeyframes(from, to, kSecond, event, 1);
    EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    EXPECT_EQ(std::vector<int64_t>({5 * kSecond}), Times(first));
    EXPECT_EQ(std::vector<int64_t>({2500 * kSecond / 1000}), Times(second)) << "no second effect of its class there";
    EXPECT_EQ(std::vector<int64_t>({kSecond, 3 * kSecond, 4 * kSecond}), Times(there))
        << "the key at 3.5 s lay where the moved keys land";
    EXPECT_EQ(fromMotion, motion(from));
    EXPECT_EQ(records + 1, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project))));

    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    from = static_cast<tTRACK**>(Project_GetTracks(project)->pItems)[from->nListIndex];
    to = static_cast<tTRACK**>(Project_GetTracks(project)->pItems)[to->nListIndex];
    EXPECT_EQ(std::vector<int64_t>({2 * kSecond, 3 * kSecond, 5 * kSecond}),
              Times(NkVideoPlugin_GetCache(from->block.video.pFxChain, 0)));
    EXPECT_EQ(std::vector<int64_t>({kSecond, 3500 * kSecond / 1000}),
              Times(NkVideoPlugin_GetCache(to->block.video.pFxChain, 0)));

    // Between two 2D tracks the motion key goes too; the key at time 0 stays as the lane's base.
    to->block.video.composite.nMode = from->block.video.composite.nMode;
    ASSERT_EQ(NK_S_OK, EditTx_Begin(project, EDITKIND_MOVEEVENT, nullptr));
    Track_CarryLaneKeyframes(from, to, kSecond, event, 1);
    (void)EditTx_End(project, 0);
    // The motion key at 3 s lands at 4 s, the same 1 s offset as for the effects' keys, and both
    // tracks have a key at 0 afterwards.
    EXPECT_EQ(std::vector<int64_t>({0}), motion(from));
    EXPECT_EQ(std::vector<int64_t>({0, 4 * kSecond}), motion(to));
}

// Asked about a switch into or out of 3D: the answer the test gives, and how often it was asked.
struct DimensionAsk {
    bool answer = true;
    // The calls in order, as track and direction (1 into 3D, 0 out of it), so a test can check how
    // often it was asked and for what.
    std::vector<std::pair<tTRACK*, int>> asked;
} g_Ask;

bool ConfirmDimension(tTRACK* track, int to3D)
{
    g_Ask.asked.push_back({track, to3D});
    return g_Ask.answer;
}

// A lane's switch into 3D asks once for all the selected tracks that would lose their shadow or
// glow and then converts each track's motion in one undo step; out of 3D it flattens the boxes;
// refused, no track changes and nothing is recorded.
TEST_F(LanesTest, ASwitchInto3DAndBackAsksOnceConvertsTheMotionAndIsOneStep)
{
    tMODELHOOKS hooks = {};
    hooks.pfnConfirmMotionDimension = ConfirmDimension;
    Model_SetHooks(&hooks);
    g_Ask = DimensionAsk{};
    tTRACK* a = AddTrack(TRACKTYPE_VIDEO);
    const int32_t indexOfA = Project_GetTracks(project)->nCount - 1;   // undo may give new records
    tTRACK* b = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* plain = AddTrack(TRACKTYPE_VIDEO);   // nothing to lose
    // The selection matters because a last argument of 1 to Track_SetCompositeMode applies the
    // mode to the selected tracks, and 0 to the given track alone.
    for (tTRACK* t : {a, b, plain})
        Track_SetFlags(t, TRKF_SELECTED, TRKF_SELECTED);
    for (tTRACK* t : {a, b}) {
        tTRACKMOTION& m = t->block.video.motion;
        ASSERT_TRUE(m.dwFlags & TRKMOTION_PRESENT);
        ASSERT_GE(TrackMotion_InsertKeyAt(&m, TRACKMOTION_SHADOW, 2 * kSecond), 0);
        // Two tracks now have something to lose and the third has not, so a single question, and a
        // third track converted along with them, can both be checked.
        m.dwFlags |= TRKMOTION_SHADOW | TRKMOTION_GLOW;
    }
    const int32_t shadowKeys = a->block.video.motion.apLists[TRACKMOTION_SHADOW]->nCount;
    tUNDOBUFFER* u = Project_GetUndoManager(project);
    const uint32_t records = UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(u));

    // Index 0 is 3D Source Alpha, index 5 Source Alpha.
    g_Ask.answer = false;
    EXPECT_EQ(NK_S_FALSE, Track_SetCompositeMode(a, 0, 0, 1));
    ASSERT_EQ(1u, g_Ask.asked.size());
    EXPECT_EQ(1, g_Ask.asked[0].second) << "into 3D";
    for (tTRACK* t : {a, b, plain})
        EXPECT_NE(COMPOSITE_3DSRCALPHA, t->block.video.composite.nMode) << "refused: none changes";
    EXPECT_TRUE(a->block.video.motion.dwFlags & TRKMOTION_SHADOW);
    EXPECT_EQ(records, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(u)));

    // A fresh record empties the list of calls and sets the answer back to true, so the next
    // switch is allowed.
    g_Ask = DimensionAsk{};
    EXPECT_EQ(NK_S_OK, Track_SetCompositeMode(a, 0, 0, 1));
    EXPECT_EQ(1u, g_Ask.asked.size()) << "once for all the tracks";
    for (tTRACK* t : {a, b, plain}) {
        const tTRACKMOTION& m = t->block.video.motion;
        EXPECT_EQ(COMPOSITE_3DSRCALPHA, t->block.video.composite.nMode);
        EXPECT_FALSE(m.dwFlags & (TRKMOTION_SHADOW | TRKMOTION_GLOW));
        EXPECT_EQ(1, m.apLists[TRACKMOTION_SHADOW]->nCount) << "one default key is left";
    }
    EXPECT_EQ(records + 1, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(u))) << "one step for all";

    // A box turned out of the picture and moved in depth, as a 3D track may have it.
    tBOUNDINGEDITBOX& box = TrackMotion_Keys(a->block.video.motion.apLists[TRACKMOTION_POSITION])[0].box;
    // Written straight into the key, outside an edit, so it makes no undo step: the two steps
    // undone below are the two switches.
    box.rotation.x = 0.4;
    box.centre.z = 2.0;
    g_Ask = DimensionAsk{};
    EXPECT_EQ(NK_S_OK, Track_SetCompositeMode(a, 0, 5, 0));
    ASSERT_EQ(1u, g_Ask.asked.size());
    EXPECT_EQ(std::make_pair(a, 0), g_Ask.asked[0]) << "out of 3D";
    EXPECT_EQ(COMPOSITE_SRCALPHA, a->block.video.composite.nMode);
    EXPECT_EQ(COMPOSITE_3DSRCALPHA, b->block.video.composite.nMode) << "alone";
    const tBOUNDINGEDITBOX& flat = TrackMotion_Keys(a->block.video.motion.apLists[TRACKMOTION_POSITION])[0].box;
    EXPECT_EQ(0.0, flat.rotation.x);
    EXPECT_EQ(0.0, flat.centre.z);
    EXPECT_DOUBLE_EQ(0.05, flat.size.z) << "the depth of a 2D box";

    // Undone twice: 2D again with the shadow keys and switches it had.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 2, nullptr, nullptr, nullptr, nullptr));
    // The first undo takes back the switch out of 3D, the second the switch into it. The track is
    // looked up by index, since the old pointer may be to a record that the undo replaced.
    a = static_cast<tTRACK**>(Project_GetTracks(project)->pItems)[indexOfA];
    EXPECT_EQ(COMPOSITE_SRCALPHA, a->block.video.composite.nMode);
    EXPECT_TRUE(a->block.video.motion.dwFlags & TRKMOTION_SHADOW);
    EXPECT_EQ(shadowKeys, a->block.video.motion.apLists[TRACKMOTION_SHADOW]->nCount);
    Model_SetHooks(nullptr);
}

TEST_F(LanesTest, CompositingModesByMenuIndex)
{
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    // Six built-in modes fill indexes 0 to 5 and the compositor plug-ins follow, so index 6 in the
    // table below is the first plug-in.
    EXPECT_EQ(6 + NkOverlay_GetCompositorCount(), Track_GetCompositeModeCount(v, 0));
    EXPECT_EQ(0, Track_GetCompositeModeCount(v, 1)) << "not a compositing parent";
    struct Case {
        int32_t index, mode;
        const wchar_t* name;
    } cases[] = {{5, COMPOSITE_SRCALPHA, L"Source Alpha"}, {0, COMPOSITE_3DSRCALPHA, L"3D Source Alpha"},
                 {4, COMPOSITE_MULTIPLY, L"Multiply (Mask)"}, {6, COMPOSITE_PLUGIN, L"Tovin Blend"}};
    tUNDOBUFFER* u = Project_GetUndoManager(project);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(NK_S_OK, Track_SetCompositeMode(v, 0, c.index, 0));
        EXPECT_EQ(c.mode, v->block.video.composite.nMode);
        wchar_t name[64];
        EXPECT_EQ(c.index, Track_GetCompositeModeName(v, 0, name, 64));
        EXPECT_STREQ(c.name, name);
    }
    // The mode already set: an empty transaction, nothing recorded.
    uint32_t records = UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(u));
    EXPECT_EQ(NK_S_OK, Track_SetCompositeMode(v, 0, 6, 0));
    EXPECT_EQ(records, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(u)));
    // An index past the end of the menu is no error: the call returns NK_S_OK and the mode set
    // before stays.
    EXPECT_EQ(NK_S_OK, Track_SetCompositeMode(v, 0, 99, 0));
    EXPECT_EQ(COMPOSITE_PLUGIN, v->block.video.composite.nMode);
    // A separator has no index to be found under, so the mode is written directly and the lookup
    // gives -1. The name buffer may be null with a size of 0.
    v->block.video.composite.nMode = COMPOSITE_SEPARATOR;
    EXPECT_EQ(-1, Track_GetCompositeModeName(v, 0, nullptr, 0));
}

TEST_F(LanesTest, OutputEffectLanes)
{
    tNKLIST* chain = nullptr;
    for (int i = 0; i < 3; ++i)
        Add(&chain);
    // The project works on this same chain afterwards, which is why the test goes on reaching the
    // caches through it and sees the project's changes there. The call hands back the chain set
    // before, here null.
    tNKLIST* old = Project_SetOutputFx(project, chain);
    EXPECT_EQ(nullptr, old);
    EXPECT_EQ(3, Project_GetOutputFxCount(project, 1));
    g_Prefs.keyframeLaneMask &= ~0x2u;
    EXPECT_EQ(0, Project_GetOutputFxCount(project, 1)) << "lanes hidden by the preference";
    EXPECT_EQ(3, Project_GetOutputFxCount(project, 0));

    // Keyframes at 30, 10, 20 sorted with the selected index following its keyframe.
    tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(chain, 0);
    for (int64_t t : {30, 10, 20})
        NkVideoKeyframe_Insert(c, t, 0, 0, nullptr, 0);
    // Insert keeps order; put them out of order as a drag would leave them.
    NkVideoKeyframe_Get(c, 0)->nTime = 30;
    NkVideoKeyframe_Get(c, 2)->nTime = 10;
    int32_t selected = 0;
    // The lane reads 30, 20, 10 with index 0 selected. Once it is sorted the key at 30 comes last,
    // so the selected index becomes 2.
    EXPECT_EQ(1, Project_SortOutputFxKeyframes(project, 0, &selected));
    EXPECT_EQ(std::vector<int64_t>({10, 20, 30}), Times(c));
    EXPECT_EQ(2, selected);
    int64_t negative = -5;
    EXPECT_EQ(1, Project_SetOutputFxKeyframe(project, 0, 0, nullptr, &negative, nullptr, nullptr, nullptr, nullptr));
    int64_t time = 1;
    EXPECT_EQ(1, Project_GetOutputFxKeyframe(project, 0, 0, nullptr, &time, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, time);
    EXPECT_EQ(0, Project_GetOutputFxKeyframe(project, 7, 0, nullptr, &time, nullptr, nullptr, nullptr));
    // An effect marked this way reports no keyframes but keeps its number, and the one after it is
    // still reached as 2. On a track such an effect is skipped in the numbering.
    NkVideoPlugin_GetCache(chain, 1)->dwFlags |= NKVFC_NOKEYFRAMES;
    EXPECT_EQ(0, Project_GetOutputFxKeyframeCount(project, 1));
    EXPECT_EQ(1, Project_InsertOutputFxKeyframe(project, 2, 50));
    EXPECT_EQ(1, Project_DeleteOutputFxKeyframe(project, 2, 0));
    wchar_t name[64];
    int enabled = 0;
    NkVideoPlugin_GetCache(chain, 2)->dwFlags |= NKVFC_BYPASSED;
    EXPECT_GT(Project_GetOutputFxName(project, 2, name, 64, &enabled), 0);
    EXPECT_EQ(0, enabled);
    EXPECT_EQ(project->outputLanes.envelopes.dwKind, Project_GetOutputFxEnvelopes(project)->dwKind);

    // Height of the row: collapsed is always 24; hiding never goes below half + 41.
    g_Prefs.keyframeLaneMask |= 0x2u;
    // The height is set before the row is collapsed and must survive that: the sums below start
    // from 200 again.
    Project_SetOutputFxLaneHeight(project, 200);
    Project_SetOutputFxLaneCollapsed(project, 1);
    EXPECT_EQ(OUTPUTLANES_COLLAPSED_HEIGHT, Project_GetOutputFxLaneHeight(project));
    Project_SetOutputFxLaneCollapsed(project, 0);
    const int32_t f = 13, row = 14, half = 9;   // (13 + 1) even, ((13 + 1) / 2 + 1) | 1
    Project_ShowOutputFxLanesEx(project, 1, f);
    // Three rows of 14 are 42; less 9 and plus 1 that is 34, so the row grows from 200 to 234.
    EXPECT_EQ(200 + row * 3 - half + 1, Project_GetOutputFxLaneHeight(project));
    EXPECT_EQ(1, Project_IsOutputFxExpanded(project));
    Project_ShowOutputFxLanesEx(project, 1, f);
    EXPECT_EQ(200 + row * 3 - half + 1, Project_GetOutputFxLaneHeight(project)) << "already shown";
    // A height of 30 leaves no room to take those 34 off again, so the lower limit applies: 9 + 41
    // = 50.
    Project_SetOutputFxLaneHeight(project, 30);
    Project_ShowOutputFxLanesEx(project, 0, f);
    EXPECT_EQ(half + 41, Project_GetOutputFxLaneHeight(project));
    EXPECT_EQ(0, Project_IsOutputFxExpanded(project));
}

} // namespace
