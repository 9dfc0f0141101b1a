// Video effect chains of the model: drop and append limits, keyframe time operations, pre and
// post ordering, copies, packages, and keyframes recorded from a plug-in on another thread.
#include "model_fixture.h"

#include "model/project_lock.h"
#include "model/ripple.h"
#include "model/segments.h"
#include "model/transitions.h"
#include "model/video_fx.h"
#include "model/video_fx_package.h"
#include "nkplugin.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Ten million units to the second, so times in these tests are in 100 ns steps. Bare numbers such
// as 10, 20 and 40 in the keyframe tables are single units of the same scale.
const int64_t kSecond = 10000000;

// The cache keeps its plug-in as an untyped pointer. The cast assumes that the cache holds a live
// plug-in speaking this interface, so it is meant for caches made by the insert and append calls.
INkVideoPlugIn* PlugIn(tNKVIDEOFILTERCACHE* c)
{
    return reinterpret_cast<INkVideoPlugIn*>(c->pPlugin);
}

// Reads the times in stored order and does not sort them. Comparing the result with a literal list
// therefore checks the order of the keyframes as well as their number and positions.
std::vector<int64_t> Times(const tNKVIDEOFILTERCACHE* c)
{
    std::vector<int64_t> t;
    for (int32_t i = 0; i < NkVideoKeyframe_GetCount(c); ++i)
        t.push_back(NkVideoKeyframe_Get(c, i)->nTime);
    return t;
}

// Fixture for chains of effects. m_chain is a loose chain that belongs to no track or event, so
// TearDown has to destroy it. Chains hung on a track or event of the project are not destroyed
// here. A test that builds a further loose chain destroys that one itself.
class VideoFxTest : public ModelTest {
protected:
    // Inserts at the end of the chain, so the index of a cache follows the order of the Add calls.
    // The expectation does not stop the test: a failed insert still returns null to the caller.
    tNKVIDEOFILTERCACHE* Add(tNKLIST** chain, const GUID& clsid = CLSID_NkBrightnessFx)
    {
        tNKVIDEOFILTERCACHE* c = VideoFx_InsertPlugIn(chain, clsid, -1, -1);
        EXPECT_NE(nullptr, c);
        return c;
    }
    // A cache whose keyframes stand at the times, each with a distinct brightness.
    tNKVIDEOFILTERCACHE* Keyed(tNKLIST** chain, std::initializer_list<int64_t> times)
    {
        tNKVIDEOFILTERCACHE* c = Add(chain);
        float v = -1.0f;
        for (int64_t t : times) {
            // The plug-in is set first and its state saved afterwards, so the keyframe stores this
            // value. For three times the values are -1.0, -0.9 and -0.8. After the loop the
            // plug-in still holds the last one, which a later SaveState picks up.
            PlugIn(c)->SetParamValue(0, v);
            v += 0.1f;
            HGLOBAL state = nullptr;
            uint32_t size = 0;
            NkVideoFilterCache_SaveState(c, &state, &size);
            NkVideoKeyframe_Insert(c, t, 0, 0, state, size);
        }
        return c;
    }
    // Evaluates parameter 0 at the keyframe's own time, where the result is that keyframe's
    // setting and not a blend of two. The index must exist, because the keyframe is dereferenced
    // without a check.
    float ValueOf(tNKVIDEOFILTERCACHE* c, int32_t key)
    {
        float v = 0;
        tNKVIDEOKEYFRAME* k = NkVideoKeyframe_Get(c, key);
        EXPECT_EQ(NK_S_OK, NkVideoKeyframe_GetParamAt(c, 0, k->nTime, &v));
        return v;
    }
    void TearDown() override
    {
        // The loose chain goes before the base fixture is torn down, while what the base set up is
        // still there. Tests that rebuild m_chain set it to null after destroying it, so that a
        // list is not destroyed twice.
        NkVideoPlugin_DestroyCacheList(m_chain);
        m_chain = nullptr;
        ModelTest::TearDown();
    }
    tNKLIST* m_chain = nullptr;
};

// The two ways of adding have different limits. A drop may fill a chain to 32 effects, while an
// append to a track adds nothing once the chain holds 31.
TEST_F(VideoFxTest, DropsFillAChainToThirtyTwoAndAppendsStopBelowThirtyOne)
{
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = AddEvent(v, 0, 10 * kSecond);
    for (int i = 0; i < 30; ++i)
        Add(&e->props.pVideo->pFxChain);
    std::vector<tVIDEOFXITEM> items(5, tVIDEOFXITEM{VFXITEM_ENABLED, CLSID_NkBrightnessFx, -1});
    items[0].dwFlags = VFXITEM_DISABLED;
    // Thirty effects are there and five are offered. Two fit below the limit of 32, so the call
    // returns 2 and the remaining items are dropped without an error.
    EXPECT_EQ(2, VideoFx_AddToEvent(e, items.data(), 5, 0, 0, VIDEOFX_APPEND_POSITION, 0));
    EXPECT_EQ(32, VideoFx_GetCount(e->props.pVideo->pFxChain));

    struct Case {
        int32_t before;
        int32_t after;
    } cases[] = {{31, 31}, {30, 31}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // The chain is destroyed and its field cleared for each row, so that the inserts below
        // build a new list of exactly the wanted length.
        NkVideoPlugin_DestroyCacheList(v->block.video.pFxChain);
        v->block.video.pFxChain = nullptr;
        for (int i = 0; i < c.before; ++i)
            Add(&v->block.video.pFxChain);
        // With 31 effects the append still answers NK_S_OK although the count stays at 31. A
        // caller can't tell from the result that nothing was added and has to compare the counts,
        // as the next line does.
        EXPECT_EQ(NK_S_OK, VideoFx_AppendToTrack(v, CLSID_NkBrightnessFx));
        EXPECT_EQ(c.after, VideoFx_GetCount(v->block.video.pFxChain));
    }
    // An audio track has no video chain to append to, so the call is refused as a bad argument and
    // not passed over quietly.
    EXPECT_EQ(NK_E_INVALIDARG, VideoFx_AppendToTrack(AddTrack(TRACKTYPE_AUDIO), CLSID_NkBrightnessFx));
    // An unlisted class id makes nothing.
    const GUID unknown = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(nullptr, VideoFx_InsertPlugIn(&m_chain, unknown, -1, -1));
}

// In a mixed drop the transitions go to a fade and the effect goes to the chain. The second
// dissolve in the list must neither replace the first nor end up in the effect chain.
TEST_F(VideoFxTest, ADropOfTwoTransitionsAndAnEffectAppliesTheFirstTransitionOnly)
{
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = AddEvent(v, 0, 10 * kSecond);
    // The fade must have a length before the drop. The last check relies on it: the drop may give
    // a fade a transition, but a fade-in of one second has to stay one second long.
    Event_EditFades(e)->nFadeIn = kSecond;
    ASSERT_EQ(NK_S_OK, TrackSegments_Build(v, 0));
    ASSERT_GT(Track_GetSegmentCount(v), 0);
    tVIDEOFXITEM items[] = {{VFXITEM_ENABLED, CLSID_NkDissolve, -1},
                            {VFXITEM_ENABLED, CLSID_NkDissolve, -1},
                            {VFXITEM_ENABLED, CLSID_NkBrightnessFx, -1}};
    // The drop lands half a second into the event, inside the one second fade-in. That position is
    // what picks the fade-in over the fade-out. The result is 1, the one effect that joined the
    // chain.
    EXPECT_EQ(1, VideoFx_AddToEvent(e, items, 3, kSecond / 2, 0, VIDEOFX_APPEND_POSITION, 0));
    EXPECT_EQ(1, VideoFx_GetCount(e->props.pVideo->pFxChain));
    EXPECT_EQ(1, VideoFx_GetCount(e->props.pVideo->pFadeInTransition)) << "the fade at the drop got the transition";
    EXPECT_EQ(0, VideoFx_GetCount(e->props.pVideo->pFadeOutTransition));
    EXPECT_EQ(kSecond, e->pFades->nFadeIn) << "a fade that has a length keeps it";
}

// Each row runs one operation at 10 with length 20 on keyframes at 0, 10, 20 and 40. The range
// reaches to 30, so a deletion takes 10 and 20. Closing the gap also pulls 40 back by 20, and
// inserting pushes 10, 20 and 40 on by 20.
TEST_F(VideoFxTest, KeyframeRangeOperations)
{
    struct Case {
        const char* label;
        int32_t op;
        int skipMoved;
        std::vector<int64_t> after;
    } cases[] = {
        {"delete", VFXRANGE_DELETE, 0, {0, 40}},
        {"delete and close the gap", VFXRANGE_DELETECLOSE, 0, {0, 20}},
        {"insert time", VFXRANGE_INSERT, 0, {0, 30, 40, 60}},
        {"insert and mark: the moved one replaces the one it lands on", VFXRANGE_INSERTMARK, 1, {0, 30, 40, 60}},
        {"moved keyframes are left alone", VFXRANGE_DELETE, 1, {0, 20, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NkVideoPlugin_DestroyCacheList(m_chain);
        m_chain = nullptr;
        // The four keyframes hold -1.0, -0.9, -0.8 and -0.7. Because the values differ, a keyframe
        // can be recognised after it has moved, which the times alone would not show.
        tNKVIDEOFILTERCACHE* k = Keyed(&m_chain, {0, 10, 20, 40});
        if (c.op == VFXRANGE_INSERTMARK) {
            // A keyframe waiting at 30: the one at 10 moves onto it.
            HGLOBAL state = nullptr;
            uint32_t size = 0;
            NkVideoFilterCache_SaveState(k, &state, &size);
            NkVideoKeyframe_Get(k, NkVideoKeyframe_Insert(k, 30, 0, 0, state, size))->dwFlags |= NKVKF_MOVED;
        } else if (c.skipMoved) {
            // Index 2 is the keyframe at 20, inside the range. With skipMoved set, its mark
            // protects it, so the deletion takes out just the one at 10 and leaves 0, 20 and 40.
            NkVideoKeyframe_Get(k, 2)->dwFlags |= NKVKF_MOVED;
        }
        // Read before the edit, while index 1 is still the keyframe at 10, which holds -0.9. The
        // one waiting at 30 was saved from the plug-in's last setting, -0.7, so the later
        // comparison shows which of the two survived.
        float moved = ValueOf(k, 1);
        EXPECT_EQ(NK_S_OK, VideoFx_EditKeyframeRange(m_chain, 10, 20, c.op, c.skipMoved));
        EXPECT_EQ(c.after, Times(k));
        if (c.op == VFXRANGE_INSERTMARK) {
            EXPECT_FLOAT_EQ(moved, ValueOf(k, 1)) << "the keyframe at 30 is the one that moved";
            // The shift mark is a working mark of the operation. It must be gone afterwards, or a
            // later edit could take these keyframes for ones already shifted.
            for (int32_t i = 0; i < NkVideoKeyframe_GetCount(k); ++i)
                EXPECT_EQ(0u, NkVideoKeyframe_Get(k, i)->dwFlags & NKVKF_SHIFTED);
        }
    }
    // A chain left without keyframes gets one at 0.
    NkVideoPlugin_DestroyCacheList(m_chain);
    m_chain = nullptr;
    tNKVIDEOFILTERCACHE* k = Keyed(&m_chain, {10, 20});
    // The range covers both keyframes, at 10 and 20. The chain would be left empty, so one
    // keyframe at 0 takes their place and the cache still has a setting to show.
    VideoFx_EditKeyframeRange(m_chain, 0, 100, VFXRANGE_DELETE, 0);
    EXPECT_EQ(std::vector<int64_t>({0}), Times(k));
}

// A time edit of a video track's effect keys: a key at the start is in reach; a chain with no key in
// reach is left as it was and the track keeps its change count; an event's chain is not the track's.
TEST_F(VideoFxTest, TrackKeyTimeEditsTouchOnlyATrackChainWithAKeyInReach)
{
    // A row gives the edit, its result and the times that remain. The start of a range is
    // inclusive and the end exclusive: deleting 19 units from 21 ends at 40 and leaves the
    // keyframe at 40 alone, so the result is NK_S_FALSE.
    struct Case {
        const char* label;
        int32_t op;
        int64_t start, length;
        NKRESULT result;
        std::vector<int64_t> after;
    } cases[] = {
        {"insert at a key", VFXRANGE_INSERT, 20, 5, NK_S_OK, {0, 10, 25, 45}},
        {"insert past the last key", VFXRANGE_INSERT, 41, 5, NK_S_FALSE, {0, 10, 20, 40}},
        {"delete", VFXRANGE_DELETE, 10, 20, NK_S_OK, {0, 40}},
        {"delete between keys", VFXRANGE_DELETE, 21, 19, NK_S_FALSE, {0, 10, 20, 40}},
        {"delete nothing", VFXRANGE_DELETE, 10, 0, NK_S_FALSE, {0, 10, 20, 40}},
        {"close is not a track edit", VFXRANGE_DELETECLOSE, 10, 20, NK_E_INVALIDARG, {0, 10, 20, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
        tEVENT* e = AddEvent(v, 0, 10 * kSecond);
        // The event on the same track gets a keyed chain of its own. An edit that wandered from
        // the track's chain into its events would change the times 0 and 30.
        tNKVIDEOFILTERCACHE* own = Keyed(&e->props.pVideo->pFxChain, {0, 30});
        tNKVIDEOFILTERCACHE* k = Keyed(&v->block.video.pFxChain, {0, 10, 20, 40});
        const int32_t changes = v->nChangeCount;
        EXPECT_EQ(c.result, Track_EditFxKeyTime(project, v, c.start, c.length, c.op));
        EXPECT_EQ(c.after, Times(k));
        EXPECT_EQ(std::vector<int64_t>({0, 30}), Times(own));
        // The change count must move exactly when the result is NK_S_OK. A count that moved after
        // NK_S_FALSE or a refusal would announce a change where the keyframes are as they were.
        EXPECT_EQ(c.result == NK_S_OK, v->nChangeCount != changes);
    }
    EXPECT_EQ(NK_S_FALSE, Track_EditFxKeyTime(project, AddTrack(TRACKTYPE_AUDIO), 0, 5, VFXRANGE_INSERT));
}

// Scaling multiplies times from 0, and the second scaling works on the result of the first: 300
// becomes 150 and then 450. A factor of 0 is refused, since it would fold the keyframes onto one
// time.
TEST_F(VideoFxTest, ScalingAndCroppingKeyframeTimes)
{
    tNKVIDEOFILTERCACHE* k = Keyed(&m_chain, {0, 100, 200, 300});
    EXPECT_EQ(NK_E_INVALIDARG, VideoFx_ScaleKeyframeTimes(m_chain, 0.0));
    EXPECT_EQ(NK_S_OK, VideoFx_ScaleKeyframeTimes(m_chain, 0.5));
    EXPECT_EQ(std::vector<int64_t>({0, 50, 100, 150}), Times(k));
    EXPECT_EQ(NK_S_OK, VideoFx_ScaleKeyframeTimes(m_chain, 3.0));
    EXPECT_EQ(std::vector<int64_t>({0, 150, 300, 450}), Times(k));
    // Cropping to [100, 300] after a shift of -100: keyframes made at the ends, the rest dropped.
    float atStart = 0;
    NkVideoKeyframe_GetParamAt(k, 0, 200, &atStart);
    // The keyframes at 0, 150, 300 and 450 shift to -100, 50, 200 and 350. Of these only 200 lies
    // within 100 to 300. New keyframes are made at both ends, which gives 100, 200 and 300.
    EXPECT_EQ(NK_S_OK, VideoFx_CropKeyframes(m_chain, -100, 100, 300));
    EXPECT_EQ(std::vector<int64_t>({100, 200, 300}), Times(k));
    float moved = 0;
    // Time 100 after the shift is time 200 before it. No keyframe stood at 200, so atStart was a
    // value between two keyframes, and the new first keyframe has to hold that blended value.
    NkVideoKeyframe_GetParamAt(k, 0, 100, &moved);
    EXPECT_FLOAT_EQ(atStart, moved) << "the picture at the new start is the one that was there";
}

// The call returns the index at which the keyframe ends up, which can differ from the index passed
// in. Callers that keep an index must take over the returned one.
TEST_F(VideoFxTest, SetTimeMovesPastNeighboursOrClampsBetweenThem)
{
    tNKVIDEOFILTERCACHE* k = Keyed(&m_chain, {0, 100, 200});
    EXPECT_EQ(1, VideoFxKey_SetTime(k, 0, 1, 150, 1, 0));
    EXPECT_EQ(std::vector<int64_t>({0, 150, 200}), Times(k));
    // The wanted time 200 is already taken by the next keyframe. With a spacing of 1 the moved one
    // stops at 199, so two keyframes do not share a time and the order holds.
    EXPECT_EQ(1, VideoFxKey_SetTime(k, 0, 1, 200, 1, 0)) << "within one spacing: clamped below the next";
    EXPECT_EQ(std::vector<int64_t>({0, 199, 200}), Times(k));
    EXPECT_EQ(2, VideoFxKey_SetTime(k, 0, 0, 500, 1, 0)) << "far past: taken out and put back in order";
    EXPECT_EQ(std::vector<int64_t>({199, 200, 500}), Times(k));
    k->dwFlags |= NKVFC_NOKEYFRAMES;
    EXPECT_EQ(0, VideoFxKey_SetTime(k, 0, 2, 700, 1, 0)) << "keyframes disabled: always index 0 at 0";
    EXPECT_EQ(0, Times(k)[0]);
}

// A cache marked pre belongs at the front and one marked post at the end. Toggling a mark moves
// the cache and returns its new index. From a, b, c the first call gives c, a, b and the second
// gives c, b, a.
TEST_F(VideoFxTest, PreAndPostCachesKeepTheirEnds)
{
    tNKVIDEOFILTERCACHE* a = Add(&m_chain);
    tNKVIDEOFILTERCACHE* b = Add(&m_chain);
    tNKVIDEOFILTERCACHE* c = Add(&m_chain, CLSID_NkDissolve);
    EXPECT_EQ(0, VideoFx_TogglePrePost(m_chain, 2, 1)) << "pre on the last moves it to the front";
    EXPECT_EQ(2, VideoFx_TogglePrePost(m_chain, 1, 2)) << "post on a moves it to the end";
    EXPECT_EQ(c, NkVideoPlugin_GetCache(m_chain, 0));
    EXPECT_EQ(b, NkVideoPlugin_GetCache(m_chain, 1));
    EXPECT_EQ(a, NkVideoPlugin_GetCache(m_chain, 2));
    // A copy inserted at the front keeps pre first and post last.
    tNKLIST* target = nullptr;
    Add(&target);
    // The target already holds one plain effect, and three more are inserted at its front. The
    // post cache of the copied three must still pass the older effect and come last, at index 3.
    ASSERT_EQ(NK_S_OK, VideoFx_CopyFilters(&target, m_chain, 0, -1));
    ASSERT_EQ(4, VideoFx_GetCount(target));
    EXPECT_NE(0u, NkVideoPlugin_GetCache(target, 0)->dwFlags & NKVFC_PRE);
    EXPECT_NE(0u, NkVideoPlugin_GetCache(target, 3)->dwFlags & NKVFC_POST);
    // Compares the cookies of the four caches pair by pair. Copies need cookies of their own,
    // because an effect is looked up by its cookie and a duplicate would hide the later one.
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = i + 1; j < 4; ++j)
            EXPECT_NE(NkVideoPlugin_GetCache(target, i)->nCookie, NkVideoPlugin_GetCache(target, j)->nCookie);
    // Copies with the pre flag cleared.
    tNKLIST* plain = nullptr;
    // The last argument decides about the pre mark: -1 above left it on the copies, 0 clears it.
    // The first copy comes from c, which does carry the mark in the source chain.
    ASSERT_EQ(NK_S_OK, VideoFx_CopyFilters(&plain, m_chain, -1, 0));
    EXPECT_EQ(0u, NkVideoPlugin_GetCache(plain, 0)->dwFlags & NKVFC_PRE);
    NkVideoPlugin_DestroyCacheList(target);
    NkVideoPlugin_DestroyCacheList(plain);
}

// The fault mended: a plug-in that reports a change from another thread waits for the
// exclusive lock, and its keyframe is recorded once the editor is done.
TEST_F(VideoFxTest, ChangesFromAnotherThreadWaitForTheExclusiveLock)
{
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    ASSERT_EQ(NK_S_OK, VideoFx_AppendToTrack(v, CLSID_NkBrightnessFx));
    tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(v->block.video.pFxChain, 0);
    ASSERT_EQ(1, NkVideoKeyframe_GetCount(c)) << "the host context starts the cache with a keyframe";
    // The time at which the next change from the plug-in is recorded. It is set before the thread
    // starts, so the thread finds it in place and the editor does not write it while the plug-in
    // reports.
    c->nCurrentKeyTime = 2 * kSecond;
    std::atomic<bool> done{false};
    // Taken before the thread is started. Started the other way round, the plug-in could record
    // its keyframe before the lock was held, and the checks below would fail by chance.
    Project_Lock(project, 1);
    std::thread plugin([&] {
        PlugIn(c)->SetParamValue(0, 0.5f);
        done = true;
    });
    Sleep(100);
    // These are EXPECT checks on purpose of their effect: an ASSERT that failed here would leave
    // the function with the thread unjoined, and destroying a joinable std::thread ends the whole
    // process.
    EXPECT_FALSE(done.load()) << "the writer waits";
    EXPECT_EQ(1, NkVideoKeyframe_GetCount(c));
    Project_Unlock(project, 1);
    // Joined after the unlock, since the thread is waiting for that lock and a join before it
    // would hang. After the join the keyframe list can be read without a race.
    plugin.join();
    ASSERT_EQ(2, NkVideoKeyframe_GetCount(c));
    float value = 0;
    ASSERT_EQ(NK_S_OK, NkVideoKeyframe_GetParamAt(c, 0, 2 * kSecond, &value));
    EXPECT_FLOAT_EQ(0.5f, value);
    // Tests for equality and not for a single bit: the recorded keyframe is selected and carries
    // no other mark.
    EXPECT_EQ(NKVKF_SELECTED, NkVideoKeyframe_Get(c, 1)->dwFlags);
    // A second change at that time replaces the keyframe, keeping its curve and flags.
    NkVideoKeyframe_Get(c, 1)->nCurve = 4;
    // The current key time is still 2 s, where a keyframe now stands. Its value changes from 0.5
    // to -0.5 and the count stays at 2, while the curve set just above survives.
    PlugIn(c)->SetParamValue(0, -0.5f);
    ASSERT_EQ(2, NkVideoKeyframe_GetCount(c));
    EXPECT_EQ(4, NkVideoKeyframe_Get(c, 1)->nCurve);
    NkVideoKeyframe_GetParamAt(c, 0, 2 * kSecond, &value);
    EXPECT_FLOAT_EQ(-0.5f, value);
}

// Cutting an event must not change the picture at the cut. The test notes blended values before a
// split or a trim and compares them with the keyframes made at the new edges.
TEST_F(VideoFxTest, SplitsAndCopiesOfAnEventKeepItsEffectsAndTransitions)
{
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = AddEvent(v, 0, 10 * kSecond);
    tNKVIDEOFILTERCACHE* fx = Keyed(&e->props.pVideo->pFxChain, {0, 2 * kSecond, 8 * kSecond});
    VideoFx_SetHostContext(fx, e, VFXCHAIN_EVENT);
    float at6 = 0;
    // At 6 s there is no keyframe. The value lies between those at 2 s and 8 s and must be read
    // before the split, because the split removes the one at 8 s from the left part.
    NkVideoKeyframe_GetParamAt(fx, 0, 6 * kSecond, &at6);
    ASSERT_NE(nullptr, VideoFx_InsertPlugIn(&e->props.pVideo->pFadeOutTransition, CLSID_NkDissolve, -1, -1));
    tEVENT* right = nullptr;
    ASSERT_EQ(NK_S_OK, Event_Split(project, e, 6 * kSecond, 0, 0, &right, nullptr, 0, 0));
    ASSERT_NE(nullptr, right);
    // In the right part times count from its own start. The keyframe at 8 s becomes 8 - 6 = 2 s,
    // and a new one at 0 holds the value that was at the cut.
    tNKVIDEOFILTERCACHE* rfx = NkVideoPlugin_GetCache(right->props.pVideo->pFxChain, 0);
    ASSERT_NE(nullptr, rfx);
    EXPECT_EQ(std::vector<int64_t>({0, 2 * kSecond}), Times(rfx)) << "the right part's keyframes start at its start";
    float value = 0;
    NkVideoKeyframe_GetParamAt(rfx, 0, 0, &value);
    EXPECT_FLOAT_EQ(at6, value);
    EXPECT_EQ(std::vector<int64_t>({0, 2 * kSecond, 6 * kSecond}), Times(fx)) << "the left part ends at the split";
    EXPECT_EQ(1, VideoFx_GetCount(right->props.pVideo->pFadeOutTransition));
    EXPECT_NE(fx->nCookie, rfx->nCookie);
    // The copy reports to its own event.
    rfx->nCurrentKeyTime = kSecond;
    PlugIn(rfx)->SetParamValue(0, 0.5f);
    // Both parts are checked after one report. The right part goes from two keyframes to three,
    // while the left part keeps the three it had from the split, so the change did not reach the
    // chain it was copied from.
    EXPECT_EQ(3, NkVideoKeyframe_GetCount(rfx));
    EXPECT_EQ(3, NkVideoKeyframe_GetCount(fx));
    // A trimmed start keeps the picture that was there.
    float at1 = 0;
    NkVideoKeyframe_GetParamAt(fx, 0, kSecond, &at1);
    // Trimming one second moves the event's start, so what was at 1 s is now at 0. The value noted
    // before the trim has to appear there.
    ASSERT_EQ(NK_S_OK, Event_TrimStart(project, e, kSecond));
    NkVideoKeyframe_GetParamAt(fx, 0, 0, &value);
    EXPECT_FLOAT_EQ(at1, value);
    // A duplicate carries its own copies.
    tEVENT* copy = nullptr;
    ASSERT_EQ(NK_S_OK, Event_Duplicate(right, &copy, v, right->nStart));
    EXPECT_EQ(1, VideoFx_GetCount(copy->props.pVideo->pFxChain));
    EXPECT_NE(rfx, NkVideoPlugin_GetCache(copy->props.pVideo->pFxChain, 0));
}

// A package stores the length it was made for. On loading, keyframe times are scaled by the
// owner's length over that reference, unless the reference gives no usable length.
TEST_F(VideoFxTest, PackageKeyframesFollowTheOwnersLength)
{
    // A package of one brightness with keyframes at 0 and 10 s, and one transition without state.
    tNKVIDEOFILTERCACHE* k = Keyed(&m_chain, {0, 10 * kSecond});
    IStream* data = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &data));
    // Writes the package by hand in the form whose head begins with 0: after the class id comes a
    // flag, and the persisted cache follows only if the flag is 1. The stream is emptied first,
    // since a shorter rewrite would leave old bytes behind, and is rewound for the reader.
    auto build = [&](int64_t reference) {
        ULARGE_INTEGER zero = {};
        data->SetSize(zero);
        LARGE_INTEGER start = {};
        data->Seek(start, STREAM_SEEK_SET, nullptr);
        uint32_t head[2] = {0, 2}, yes = 1, no = 0;
        data->Write(head, 8, nullptr);
        data->Write(&CLSID_NkBrightnessFx, 16, nullptr);
        data->Write(&yes, 4, nullptr);
        NkVideoFilterCache_Persist(k, data);
        data->Write(&CLSID_NkDissolve, 16, nullptr);
        data->Write(&no, 4, nullptr);
        data->Write(&reference, 8, nullptr);
        data->Seek(start, STREAM_SEEK_SET, nullptr);
    };
    struct Case {
        int64_t reference;
        int64_t lastKey;
    } cases[] = {{10 * kSecond, 5 * kSecond}, {0, 10 * kSecond}, {VIDEOFX_NO_LIMIT, 10 * kSecond}};
    // The owner is 5 s long. A reference of 10 s gives the factor 0.5 and moves the last keyframe
    // from 10 s to 5 s. References of 0 and VIDEOFX_NO_LIMIT switch scaling off, so it stays at 10
    // s.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        build(c.reference);
        tNKLIST* chain = nullptr;
        ASSERT_EQ(NK_S_OK, VideoFx_LoadFxPackageData(data, &chain, nullptr, 0, 5 * kSecond, 1, 1));
        ASSERT_EQ(2, VideoFx_GetCount(chain));
        EXPECT_EQ(c.lastKey, Times(NkVideoPlugin_GetCache(chain, 0)).back());
        NkVideoPlugin_DestroyCacheList(chain);
    }
    // Cut short: a failure, with what was read kept.
    build(0);
    ULARGE_INTEGER cut;
    cut.QuadPart = 30;
    // Of the 30 bytes, 8 are the head, 16 the class id and 4 the flag. Two bytes of the first
    // effect's state remain, so the reader runs out inside it. SetSize does not move the read
    // position, which is still at the start.
    data->SetSize(cut);
    tNKLIST* chain = nullptr;
    EXPECT_EQ(NK_E_BADDATA, VideoFx_LoadFxPackageData(data, &chain, nullptr, 0, 0, 0, 0));
    NkVideoPlugin_DestroyCacheList(chain);
    data->Release();
}

// Packages in the store, made from a chain as a package's data holds it: each effect with its
// state's size and its state, then the reference length. Removed again after the test.
class VideoFxPackageTest : public VideoFxTest {
protected:
    void SetUp() override
    {
        VideoFxTest::SetUp();
        CoInitialize(nullptr);
    }
    void TearDown() override
    {
        // The packages live in a store outside the project, so they would outlast the test. They
        // are deleted while COM is still initialised. A package the test has already deleted is in
        // the list too, and the result of that second delete is ignored.
        for (const GUID& id : m_saved)
            FXPackage_DeletePackage(&id);
        CoUninitialize();
        VideoFxTest::TearDown();
    }
    // Builds the form whose head begins with 1 and stores it. A cutAt other than 0 saves just that
    // many bytes, which is how the damaged packages are made. The returned item carries the id by
    // which the other calls find the package.
    tVIDEOFXPACKAGEITEM Save(const tNKLIST* chain, int64_t reference, const wchar_t* name, uint32_t cutAt = 0,
                             int32_t kind = NKFXPKG_VIDEOFX)
    {
        IStream* s = nullptr;
        EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
        uint32_t head[2] = {1, static_cast<uint32_t>(VideoFx_GetCount(chain))};
        s->Write(head, 8, nullptr);
        for (int32_t i = 0; i < VideoFx_GetCount(chain); ++i) {
            const tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(chain, i);
            // The state goes into a stream of its own first, because its size has to be written in
            // front of it and is known only once it has been persisted.
            IStream* one = nullptr;
            CreateStreamOnHGlobal(nullptr, TRUE, &one);
            NkVideoFilterCache_Persist(c, one);
            STATSTG st = {};
            one->Stat(&st, STATFLAG_NONAME);
            // The size comes from the stream and not from its memory block, since the block behind
            // such a stream can be larger than what was written.
            const uint32_t size = static_cast<uint32_t>(st.cbSize.QuadPart);
            HGLOBAL h = nullptr;
            GetHGlobalFromStream(one, &h);
            s->Write(&c->ident, 16, nullptr);
            s->Write(&size, 4, nullptr);
            // The block belongs to the inner stream, which was created to free it on release. The
            // copy into the package must therefore come before the Release below.
            s->Write(GlobalLock(h), size, nullptr);
            GlobalUnlock(h);
            one->Release();
        }
        s->Write(&reference, 8, nullptr);
        STATSTG st = {};
        s->Stat(&st, STATFLAG_NONAME);
        HGLOBAL memory = nullptr;
        GetHGlobalFromStream(s, &memory);
        tFXPACKAGEINFO info = {};
        std::wcscpy(info.szName, name);
        info.nKind = kind;
        info.nCompatibility = NKFXPKG_COMPAT_VIDEO;
        const uint32_t size = cutAt ? cutAt : static_cast<uint32_t>(st.cbSize.QuadPart);
        EXPECT_EQ(NK_S_OK, FxPackage_SaveData(memory, size, &info));
        s->Release();
        // The info was zeroed above and its class id is read after the save. The id is noted for
        // TearDown, so that the package is removed when the test ends.
        m_saved.push_back(info.clsid);
        tVIDEOFXPACKAGEITEM item = {};
        item.id = info.clsid;
        std::wcscpy(item.szName, name);
        return item;
    }
    std::vector<GUID> m_saved;
};

TEST_F(VideoFxPackageTest, PackagesDroppedOnEventsFollowTheirLengthAndAppend)
{
    // A package of a brightness keyed at 0, 4 and 10 s and a dissolve, made for 10 s.
    tNKVIDEOFILTERCACHE* keyed = Keyed(&m_chain, {0, 4 * kSecond, 10 * kSecond});
    // The second keyframe's setting, noted before saving. Scaling may change the time of a
    // keyframe but not its value, so the loaded one at 2 s is compared with this.
    const float at4 = ValueOf(keyed, 1);
    Add(&m_chain, CLSID_NkDissolve);
    const tVIDEOFXPACKAGEITEM package = Save(m_chain, 10 * kSecond, L"model pkg");
    EXPECT_EQ(NKFXPKG_VIDEOFX, FxPackage_GetKind(package.id));

    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* half = AddEvent(v, 0, 5 * kSecond);
    tEVENT* same = AddEvent(v, 6 * kSecond, 10 * kSecond);
    tEVENT* other = AddEvent(v, 20 * kSecond, 20 * kSecond);
    Add(&half->props.pVideo->pFxChain);
    ASSERT_EQ(1, VideoFx_AddPackagesToEvent(half, &package, 1, 0));
    ASSERT_EQ(3, VideoFx_GetCount(half->props.pVideo->pFxChain)) << "appended after what the event had";
    tNKVIDEOFILTERCACHE* loaded = NkVideoPlugin_GetCache(half->props.pVideo->pFxChain, 1);
    EXPECT_EQ(CLSID_NkBrightnessFx, loaded->ident);
    EXPECT_EQ(std::vector<int64_t>({0, 2 * kSecond, 5 * kSecond}), Times(loaded)) << "halved to the event's length";
    EXPECT_FLOAT_EQ(at4, ValueOf(loaded, 1)) << "the keyframe keeps its setting";
    EXPECT_EQ(CLSID_NkDissolve, NkVideoPlugin_GetCache(half->props.pVideo->pFxChain, 2)->ident);
    EXPECT_NE(keyed->nCookie, loaded->nCookie);

    // The selection: every selected video event but the target, at its own length.
    same->dwFlags |= EVF_SELECTED;
    other->dwFlags |= EVF_SELECTED;
    half->dwFlags |= EVF_SELECTED;
    // Three events are selected, but half is the target of the drop and is left out, so 2 is
    // returned. The 10 s event matches the reference and keeps 0, 4 and 10 s. The 20 s event
    // doubles them to 0, 8 and 20 s.
    EXPECT_EQ(2, VideoFx_AddPackagesToSelection(project, &package, 1, half, 1));
    EXPECT_EQ(3, VideoFx_GetCount(half->props.pVideo->pFxChain));
    EXPECT_EQ(std::vector<int64_t>({0, 4 * kSecond, 10 * kSecond}),
              Times(NkVideoPlugin_GetCache(same->props.pVideo->pFxChain, 0)));
    EXPECT_EQ(std::vector<int64_t>({0, 8 * kSecond, 20 * kSecond}),
              Times(NkVideoPlugin_GetCache(other->props.pVideo->pFxChain, 0)));

    // Track and output chains are not scaled.
    ASSERT_EQ(1, VideoFx_AddPackagesToTrack(v, &package, 1, VFXCHAIN_TRACK));
    EXPECT_EQ(std::vector<int64_t>({0, 4 * kSecond, 10 * kSecond}),
              Times(NkVideoPlugin_GetCache(v->block.video.pFxChain, 0)));
    ASSERT_EQ(1, VideoFx_AddPackagesToOutputChain(project, &package, 1));
    EXPECT_EQ(2, VideoFx_GetCount(project->pOutputFx));
    EXPECT_EQ(0, VideoFx_AddPackagesToTrack(AddTrack(TRACKTYPE_AUDIO), &package, 1, VFXCHAIN_TRACK));
}

TEST_F(VideoFxPackageTest, MissingOrDamagedPackagesChangeNothingOrKeepWhatWasRead)
{
    Keyed(&m_chain, {0, kSecond});
    Add(&m_chain, CLSID_NkDissolve);
    const tVIDEOFXPACKAGEITEM whole = Save(m_chain, 0, L"model whole");
    tVIDEOFXPACKAGEITEM gone = Save(m_chain, 0, L"model gone");
    ASSERT_EQ(S_OK, FXPackage_DeletePackage(&gone.id));
    // Cut inside the second effect's state size.
    const tVIDEOFXPACKAGEITEM cut = Save(m_chain, 0, L"model cut", 8 + 20);
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = AddEvent(v, 0, 5 * kSecond);
    EXPECT_EQ(NKFXPKG_E_NOTFOUND, VideoFx_AddPackagesToEvent(e, &gone, 1, 0));
    EXPECT_EQ(0, VideoFx_GetCount(e->props.pVideo->pFxChain));
    // The 28 bytes kept are the head (8), the class id (16) and the state size (4). The first
    // state is announced but has no bytes, so the package fails and the event's chain stays empty.
    EXPECT_EQ(NK_E_BADDATA, VideoFx_AddPackagesToEvent(e, &cut, 1, 0));
    EXPECT_EQ(0, VideoFx_GetCount(e->props.pVideo->pFxChain)) << "cut inside the first state: nothing read";
    // A list with a missing package still applies the others.
    const tVIDEOFXPACKAGEITEM list[] = {gone, whole};
    // The return value counts the packages applied, so one missing and one whole package give 1.
    // An error code comes back when the list holds nothing but a missing or damaged package, as in
    // the calls above.
    EXPECT_EQ(1, VideoFx_AddPackagesToEvent(e, list, 2, 0));
    EXPECT_EQ(2, VideoFx_GetCount(e->props.pVideo->pFxChain));
    // Replacing through the insert call: the chain holds the package alone.
    tFXPACKAGEINFO info = {};
    info.clsid = whole.id;
    // The last argument asks for replacement. The chain held the two effects of the list drop; an
    // append would make it four, while a replacement leaves two.
    EXPECT_EQ(NK_S_OK, VideoFx_InsertFxPackage(&info, &e->props.pVideo->pFxChain, e, VFXCHAIN_EVENT, 0, 0, 1));
    EXPECT_EQ(2, VideoFx_GetCount(e->props.pVideo->pFxChain));
}

// The kind stored with a package decides whether a fade accepts it. Both packages here hold the
// same two dissolves, so the refusal of the second can't come from its contents.
TEST_F(VideoFxPackageTest, ATransitionPackageReplacesAFadesTransitionWithItsFirst)
{
    Add(&m_chain, CLSID_NkDissolve);
    Add(&m_chain, CLSID_NkDissolve);
    const tVIDEOFXPACKAGEITEM transition = Save(m_chain, 0, L"model transition", 0, NKFXPKG_TRANSITION);
    const tVIDEOFXPACKAGEITEM filter = Save(m_chain, 0, L"model filter");
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = AddEvent(v, 0, 5 * kSecond);
    Event_EditFades(e)->nFadeOut = kSecond;
    tNKVIDEOFILTERCACHE* old = Add(&e->props.pVideo->pFadeOutTransition, CLSID_NkDissolve);
    EXPECT_EQ(NK_E_INVALIDARG, VideoFx_DropTransitionPackageOnFade(e, FADESIDE_OUT, &filter, nullptr, 0));
    ASSERT_EQ(1, VideoFx_GetCount(e->props.pVideo->pFadeOutTransition));
    // Compares the cache itself and not its class id. A refused drop has to leave the old
    // transition in place, and another dissolve in its stead would look the same by id.
    EXPECT_EQ(old, NkVideoPlugin_GetCache(e->props.pVideo->pFadeOutTransition, 0)) << "a filter package is refused";
    ASSERT_EQ(NK_S_OK, VideoFx_DropTransitionPackageOnFade(e, FADESIDE_OUT, &transition, nullptr, 0));
    ASSERT_EQ(1, VideoFx_GetCount(e->props.pVideo->pFadeOutTransition)) << "a fade keeps one transition";
    EXPECT_EQ(CLSID_NkDissolve, NkVideoPlugin_GetCache(e->props.pVideo->pFadeOutTransition, 0)->ident);
    EXPECT_EQ(0, VideoFx_GetCount(e->props.pVideo->pFadeInTransition));
    EXPECT_EQ(NK_E_INVALIDARG, VideoFx_DropTransitionPackageOnFade(e, 3, &transition, nullptr, 0));
}

// An effect is found again by its cookie: the first of the chain with it, its index written only
// when it is found and an index is asked for.
TEST_F(VideoFxTest, EffectsAreFoundByTheirCookiesFirstOneFirst)
{
    // A value that no lookup here would produce. That it is still 77 after the failed searches
    // shows that the index is written on success alone.
    int32_t index = 77;
    EXPECT_EQ(nullptr, VideoFxChain_FindByCookie(nullptr, 1, &index));
    tNKLIST* chain = nullptr;
    ASSERT_EQ(NK_S_OK, NkVideoPlugin_CreateCacheList(&chain));
    EXPECT_EQ(nullptr, VideoFxChain_FindByCookie(chain, 1, &index));
    EXPECT_EQ(77, index);
    tNKVIDEOFILTERCACHE* a = VideoFx_InsertPlugIn(&chain, CLSID_NkBrightnessFx, -1, -1);
    tNKVIDEOFILTERCACHE* b = VideoFx_InsertPlugIn(&chain, CLSID_NkBrightnessFx, -1, -1);
    tNKVIDEOFILTERCACHE* c = VideoFx_InsertPlugIn(&chain, CLSID_NkBrightnessFx, -1, -1);
    ASSERT_TRUE(a && b && c);
    // Gives two effects the same cookie, which inserting does not do by itself. The search must
    // then stop at b, at index 1, and not go on to c.
    c->nCookie = b->nCookie;
    EXPECT_EQ(b, VideoFxChain_FindByCookie(chain, b->nCookie, &index));
    EXPECT_EQ(1, index);
    EXPECT_EQ(a, VideoFxChain_FindByCookie(chain, a->nCookie, nullptr));
    EXPECT_EQ(nullptr, VideoFxChain_FindByCookie(chain, -5, &index));
    EXPECT_EQ(1, index);
    NkVideoPlugin_DestroyCacheList(chain);
}

// The site a plug-in is handed answers IUnknown and its own interface with itself, counts its
// references, and lives while the effect holds it.
TEST_F(VideoFxTest, TheHostSiteCountsItsReferencesAndAnswersItsTwoInterfaces)
{
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = AddEvent(v, 0, 10 * kSecond);
    tNKVIDEOFILTERCACHE* fx = VideoFx_InsertPlugIn(&e->props.pVideo->pFxChain, CLSID_NkBrightnessFx, -1, -1);
    ASSERT_NE(nullptr, fx);
    VideoFx_SetHostContext(fx, e, VFXCHAIN_EVENT);
    IUnknown* site = fx->pHostContext;
    ASSERT_NE(nullptr, site);
    for (const IID* iid : {&IID_IUnknown, &IID_INkVideoHostContext}) {
        void* out = nullptr;
        ASSERT_EQ(S_OK, site->QueryInterface(*iid, &out));
        EXPECT_EQ(static_cast<void*>(site), out);
        // QueryInterface hands out a counted reference, so each pass gives it back. Otherwise the
        // site would keep a reference with no holder and outlive the effect.
        static_cast<IUnknown*>(out)->Release();
    }
    // Starts as a non-null value, so the check below proves that a refused request writes null to
    // the caller's pointer and does not just leave it alone.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, site->QueryInterface(IID_IPersist, &none));
    EXPECT_EQ(nullptr, none);
    // The effect's and the plug-in's references; one more comes and goes.
    const ULONG held = site->AddRef();
    EXPECT_EQ(held - 1, site->Release());
    // A site of no chain (kind 10) changes nothing when the plug-in reports.
    VideoFx_SetHostContext(fx, e, 10);
    const int32_t keys = NkVideoKeyframe_GetCount(fx);
    fx->nCurrentKeyTime = 2 * kSecond;
    EXPECT_TRUE(SUCCEEDED(PlugIn(fx)->SetParamValue(0, 0.5f)));
    EXPECT_EQ(keys, NkVideoKeyframe_GetCount(fx));
}

} // namespace
