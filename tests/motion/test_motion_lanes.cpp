// A video track's motion on the main timeline of a real frame: its Position, 2D Shadow and 2D Glow
// (and, for a compositing parent, its parent motion) show as keyframe lanes under the track, a
// lane's keyframe dragged moves the motion key as one undo step, and a double-click on one opens
// the Track Motion window on that motion.
#include "../frame/timeline_tools_fixture.h"

#include <string>
#include <vector>

#include "editing/tools.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/project_lock.h"
#include "model/keyframe_lanes.h"
#include "model/track_compute.h"
#include "model/track_motion.h"
#include "motion/motion_keys.h"
#include "motion/track_motion_wnd.h"
#include "persist/undo_ids.h"
#include "tracks/keyframe_rows.h"
#include "tracks/keyframes/keyframe_strip.h"

namespace {

class MotionLanes : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        g_Prefs.keyframeLaneMask |= 0x2;
        ASSERT_EQ(NK_S_OK, Track_Create(&video_, project_, TRACKTYPE_VIDEO, 0, L"Picture"));
        video_->nHeight = 120;
        Paint();
    }
    void TearDown() override
    {
        TrackMotionWnd_Close();
        Pump();
        TimelineTools::TearDown();
    }
    void Paint()
    {
        Flush();
        TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
        UpdateWindow(View()->hwnd);
    }
    // A position box moved right at each time; shadow on with a key at 3 s.
    void Keyframe(int parent, std::initializer_list<int64_t> times, bool shadow)
    {
        CProjectLock hold(project_, 1);
        tTRACKMOTION* block = parent ? &video_->block.video.parentMotion : &video_->block.video.motion;
        double dx = 0.1;
        for (int64_t t : times) {
            tBOUNDINGEDITBOX box;
            TrackMotion_GetBoxAt(&box, block, parent, TRACKMOTION_POSITION, t, 0, 0);
            box.centre.x += dx;
            dx += 0.1;
            TrackMotion_SetBoxAt(block, TRACKMOTION_POSITION, t, &box, 0);
        }
        if (shadow) {
            block->dwFlags |= TRKMOTION_SHADOW;
            ASSERT_GE(TrackMotion_InsertKeyAt(block, TRACKMOTION_SHADOW, 3 * kSecond), 0);
        }
    }
    std::vector<int64_t> Times(int parent = 0, int32_t list = TRACKMOTION_POSITION)
    {
        const tTRACKMOTION& b = parent ? video_->block.video.parentMotion : video_->block.video.motion;
        std::vector<int64_t> out;
        for (int32_t i = 0; b.apLists[list] && i < b.apLists[list]->nCount; ++i)
            out.push_back(TrackMotion_Keys(b.apLists[list])[i].nTime);
        return out;
    }
    double CentreX(int32_t key)
    {
        return TrackMotion_Keys(video_->block.video.motion.apLists[TRACKMOTION_POSITION])[key].box.centre.x;
    }
    int LaneY(int lane)
    {
        const RECT lanes = KeyframeRows_GetRect(View(), video_);
        return lanes.top + 1 + lane * KeyframeStrip_GetRowHeight(1) + KeyframeStrip_GetRowHeight(1) / 2;
    }
    COLORREF PixelAt(int x, int y)
    {
        HDC dc = GetDC(View()->hwnd);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(View()->hwnd, dc);
        return c;
    }
    // A video track nested under it makes the track a compositing parent.
    void MakeParent()
    {
        tTRACK* child = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&child, project_, TRACKTYPE_VIDEO, video_->nListIndex + 1, L"Child"));
        child->nNestingDepth = video_->nNestingDepth + 1;
        Project_UpdateCompositeNesting(project_);
        ASSERT_TRUE(video_->block.video.dwSwitches & VTRKSW_COMPOSITEPARENT);
    }
    void Expand()
    {
        Track_SetFlags(video_, TRKF_KEYFRAMELANES, TRKF_KEYFRAMELANES);
        Paint();
    }
    void FindVideo()
    {
        tNKLIST* tracks = Project_GetTracks(project_);
        for (int i = 0; tracks && i < tracks->nCount; ++i) {
            tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
            if (t->pszName && wcscmp(t->pszName, L"Picture") == 0)
                video_ = t;
        }
    }
    // Composite level points on a track at the times.
    void Level(tTRACK* t, std::initializer_list<int64_t> times)
    {
        ASSERT_EQ(NK_S_OK, TrackEnvelope_CreateKind(project_, &t->envelopes, TRACKTYPE_VIDEO, ENVKIND_COMPOSITELEVEL,
                                                    nullptr));
        CProjectLock lock(project_, 1);
        tENVELOPE* level = EnvelopeSet_Find(&t->envelopes, ENVKIND_COMPOSITELEVEL);
        ASSERT_NE(nullptr, level);
        for (int64_t time : times)
            Envelope_InsertPoint(&t->envelopes, level, time, 0.5f, 0);
    }
    // The level's point times after point 0.
    std::vector<int64_t> LevelTimes(tTRACK* t)
    {
        std::vector<int64_t> out;
        CProjectLock lock(project_, 0);
        if (tENVELOPE* level = EnvelopeSet_Find(&t->envelopes, ENVKIND_COMPOSITELEVEL))
            for (int32_t i = 1; i < Envelope_GetCount(level); ++i)
                out.push_back(Envelope_Points(level)[i].nTime);
        return out;
    }
    // An event at 4 s to 8 s over motion keys at 5 s and 7 s and level points at 5 s; a key and a
    // point at 9.5 s lie after it.
    void KeyedEvent(tEVENT** e)
    {
        const int64_t kMs = kSecond / 1000;
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(e, project_, video_, 4 * kSecond, 4 * kSecond));
        Keyframe(0, {5 * kSecond, 7 * kSecond, 9500 * kMs}, false);
        Level(video_, {5 * kSecond, 9500 * kMs});
        Paint();
    }
    void SelectOnly(tEVENT* e)
    {
        TrackView_DeselectAllEvents(View());
        TrackView_SelectEvent(View(), e);
        TrackView_CommitEventSelection(View());
    }
    void Key(WPARAM key)
    {
        View()->focusPane = TVP_TRACKAREA;
        SendMessageW(View()->hwnd, WM_KEYDOWN, key, 1);
        Flush();
    }
    NKRESULT Redo()
    {
        NKRESULT hr = UndoHistory_Run(project_, UNDOCMD_REDO, 1, nullptr, nullptr, nullptr, nullptr);
        Flush();
        FindVideo();
        return hr;
    }
    tTRACK* video_ = nullptr;
};

std::wstring LaneName(tTRACK* t, int lane, int* enabled)
{
    tKEYFRAMELANES s;
    Track_GetKeyframeLaneSummary(t, 1, &s);
    wchar_t name[64] = {};
    Track_GetLaneName(t, lane, &s, name, 64, enabled);
    return name;
}

TEST_F(MotionLanes, MotionThatMovesThePictureShowsAsLanesWithItsKeysPainted)
{
    tKEYFRAMELANES s;
    EXPECT_EQ(0, Track_GetKeyframeLaneSummary(video_, 1, &s)) << "untouched motion has no lanes";
    Keyframe(0, {5 * kSecond, 8 * kSecond}, true);
    Paint();
    ASSERT_EQ(3, Track_GetKeyframeLaneSummary(video_, 1, &s));
    EXPECT_EQ(3, s.motionLanes);
    EXPECT_EQ(0, s.parentMotionLanes);
    struct Lane {
        const wchar_t* name;
        int enabled;
        int32_t keys;
    } lanes[] = {{L"Position", 1, 3}, {L"2D Shadow", 1, 2}, {L"2D Glow", 0, 1}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        int enabled = -1;
        EXPECT_EQ(lanes[i].name, LaneName(video_, i, &enabled));
        EXPECT_EQ(lanes[i].enabled, enabled);
        EXPECT_EQ(lanes[i].keys, Track_GetLaneKeyframeCount(video_, i, &s));
    }
    int64_t t = 0;
    int selected = 1;
    ASSERT_EQ(1, Track_GetLaneKeyframe(video_, 0, 1, &s, nullptr, &t, &selected, nullptr, nullptr));
    EXPECT_EQ(5 * kSecond, t);
    EXPECT_EQ(0, selected);
    EXPECT_EQ(0, Track_GetLaneKeyframe(video_, 0, 3, &s, nullptr, nullptr, nullptr, nullptr, nullptr));

    // Expanded, each lane's keys are diamonds at their times, and hit as keys of their lane.
    Expand();
    EXPECT_EQ((uint32_t)HITCLASS_KEYFRAMES | (uint32_t)KFROW_KEY | 1u, Part(X(5 * kSecond), LaneY(0)));
    EXPECT_EQ((uint32_t)HITCLASS_KEYFRAMES | (uint32_t)KFROW_KEY | 2u, Part(X(3 * kSecond), LaneY(1)));
    EXPECT_EQ(HITCLASS_KEYFRAMES | 2u, Part(X(5 * kSecond), LaneY(1)));
    EXPECT_NE(PixelAt(X(6 * kSecond), LaneY(0)), PixelAt(X(5 * kSecond), LaneY(0)));
    EXPECT_NE(PixelAt(X(6 * kSecond), LaneY(1)), PixelAt(X(3 * kSecond), LaneY(1)));

    // Which lanes each setting gives: 3D keeps only the position; a compositing parent adds its own.
    struct Setting {
        const char* label;
        int32_t mode;
        bool parent;
        int32_t own, parentLanes;
    } settings[] = {
        {"3D source alpha: the position alone", COMPOSITE_3DSRCALPHA, false, 1, 0},
        {"a compositing parent with parent motion", COMPOSITE_SRCALPHA, true, 3, 3},
    };
    for (const Setting& c : settings) {
        SCOPED_TRACE(c.label);
        video_->block.video.composite.nMode = c.mode;
        if (c.parent) {
            MakeParent();
            Keyframe(1, {2 * kSecond}, false);
        }
        EXPECT_EQ(c.own + c.parentLanes, Track_GetKeyframeLaneSummary(video_, 1, &s));
        EXPECT_EQ(c.own, s.motionLanes);
        EXPECT_EQ(c.parentLanes, s.parentMotionLanes);
    }
    EXPECT_EQ(L"Parent Transform", LaneName(video_, 3, nullptr));
    EXPECT_EQ(2, Track_GetLaneKeyframeCount(video_, 3, &s));
}

TEST_F(MotionLanes, ALaneKeyDraggedMovesTheMotionKeyAsOneStepThatUndoPutsBack)
{
    Keyframe(0, {5 * kSecond, 8 * kSecond}, false);
    Expand();
    ASSERT_EQ(3, Track_GetKeyframeLaneSummary(video_, 1, nullptr));
    const double at8 = CentreX(2);
    const uint32_t steps = UndoCount();
    // The 8 s key dragged to 2 s: the lane is sorted again and the key keeps its box.
    Drag(X(8 * kSecond), LaneY(0), X(2 * kSecond), LaneY(0));
    ASSERT_EQ(3u, Times().size());
    EXPECT_NEAR((double)(2 * kSecond), (double)Times()[1], (double)PixelTime(1));
    EXPECT_EQ(5 * kSecond, Times()[2]);
    EXPECT_EQ(at8, CentreX(1));
    EXPECT_TRUE(TrackMotion_Keys(video_->block.video.motion.apLists[0])[1].dwFlags & TRKMOTIONKEY_SELECTED);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_LANECHANGE, TopKind());
    // The moved key places the picture: the box at 2 s is the one that was at 8 s.
    tBOUNDINGEDITBOX box;
    TrackMotion_GetBoxAt(&box, &video_->block.video.motion, 0, TRACKMOTION_POSITION, Times()[1], 0, 0);
    EXPECT_EQ(at8, box.centre.x);

    ASSERT_TRUE(NK_SUCCEEDED(Undo()));
    FindVideo();
    EXPECT_EQ((std::vector<int64_t>{0, 5 * kSecond, 8 * kSecond}), Times());
    EXPECT_EQ(at8, CentreX(2));
    EXPECT_EQ(steps, UndoCount());

    // A double-click on empty lane space adds a key there; a lane keeps its last key.
    Paint();
    Sleep(GetDoubleClickTime() + 20);
    Mouse(WM_LBUTTONDBLCLK, X(12 * kSecond), LaneY(0), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, X(12 * kSecond), LaneY(0), 0);
    Flush();
    ASSERT_EQ(4u, Times().size());
    EXPECT_NEAR((double)(12 * kSecond), (double)Times()[3], (double)PixelTime(1));
    EXPECT_EQ(steps + 1, UndoCount());
    tKEYFRAMELANES s;
    Track_GetKeyframeLaneSummary(video_, 1, &s);
    // A key set onto another's time lands just after it: a time finds one key.
    const int64_t five = 5 * kSecond;
    EXPECT_EQ(1, Track_SetLaneKeyframe(video_, 0, 2, &s, nullptr, &five, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ((std::vector<int64_t>{0, 5 * kSecond, 5 * kSecond + 1, 12 * kSecond}), Times());
    ASSERT_EQ(1, Track_GetLaneKeyframeCount(video_, 2, &s));
    EXPECT_EQ(0, Track_DeleteLaneKeyframe(video_, 2, 0, &s));
    EXPECT_EQ(1, Track_GetLaneKeyframeCount(video_, 2, &s));
}

TEST_F(MotionLanes, ADoubleClickOnAMotionKeyOpensTheTrackMotionWindowOnThatMotion)
{
    Keyframe(0, {5 * kSecond}, false);
    MakeParent();
    Keyframe(1, {9 * kSecond}, false);
    Expand();
    tKEYFRAMELANES s;
    ASSERT_EQ(6, Track_GetKeyframeLaneSummary(video_, 1, &s));
    ASSERT_EQ(nullptr, TrackMotionWnd_GetMain());
    struct Case {
        const char* label;
        int lane;
        int64_t time;
        int32_t kind;
    } cases[] = {
        {"own position", 0, 5 * kSecond, TRACKMOTIONKEYS_OWN},
        {"parent transform", 3, 9 * kSecond, TRACKMOTIONKEYS_PARENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sleep(GetDoubleClickTime() + 20);
        const uint32_t steps = UndoCount();
        Mouse(WM_LBUTTONDBLCLK, X(c.time), LaneY(c.lane), MK_LBUTTON);
        Mouse(WM_LBUTTONUP, X(c.time), LaneY(c.lane), 0);
        ASSERT_TRUE(PumpUntil([&] {
            tKEYFRAMESTRIP* strip = TrackMotionWnd_GetStrip();
            return TrackMotionWnd_GetTarget() == video_ && strip && strip->source.kind == c.kind;
        }));
        EXPECT_EQ(steps, UndoCount()) << "opening is no edit";
        EXPECT_EQ(c.time, View()->cursor) << "the press still puts the cursor on the key";
        Paint();
    }
    // A compositing change of the track reaches the open window: it turns to its 3D views.
    const int32_t k3D = 0;   // 3D Source Alpha leads the modes
    EXPECT_FALSE(TrackMotionWnd_Is3D());
    ASSERT_EQ(NK_S_OK, Track_SetCompositeMode(video_, 1, k3D, 0));
    wchar_t mode[64] = {};
    EXPECT_EQ(k3D, Track_GetCompositeModeName(video_, 1, mode, 64));
    EXPECT_STREQ(L"3D Source Alpha", mode);
    EXPECT_TRUE(PumpUntil([] { return TrackMotionWnd_Is3D(); }));
    Paint();
    EXPECT_EQ(4, Track_GetKeyframeLaneSummary(video_, 1, &s)) << "the parent motion keeps its transform only";
}

TEST_F(MotionLanes, MotionKeysTravelWithADraggedEventInTheMoveStep)
{
    const int64_t kMs = kSecond / 1000;
    // The event at 4 s to 8 s carries the keys at 5 s and 7 s; the key at 9.5 s is outside it.
    tEVENT* e = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project_, video_, 4 * kSecond, 4 * kSecond));
    Keyframe(0, {5 * kSecond, 7 * kSecond, 9500 * kMs}, false);
    Paint();
    const double at5 = CentreX(1), at7 = CentreX(2);
    const tTRACKROW* row = TrackView_GetTrackRow(View(), video_->nListIndex);
    ASSERT_NE(nullptr, row);
    const int y = row->top + 12;
    ASSERT_EQ((uint32_t)HIT_BODY, Part(X(6 * kSecond), y));
    const uint32_t steps = UndoCount();

    // Held 3 s later, then Esc: the event and every key are back, with no step left.
    Hold(X(6 * kSecond), y, X(9 * kSecond), y);
    EXPECT_NEAR((double)(7 * kSecond), (double)e->nStart, (double)PixelTime(1));
    EXPECT_NEAR((double)(8 * kSecond), (double)Times()[1], (double)PixelTime(1)) << "keys follow while held";
    SendMessageW(View()->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    Flush();
    EXPECT_EQ((std::vector<int64_t>{0, 5 * kSecond, 7 * kSecond, 9500 * kMs}), Times());
    EXPECT_EQ(steps, UndoCount());
    EXPECT_EQ(nullptr, GetCapture());

    // Released 3 s later: the keys move with it and the 9.5 s key they now cover goes.
    Sleep(GetDoubleClickTime() + 20);
    Drag(X(6 * kSecond), y, X(9 * kSecond), y);
    e = Track_GetEvent(video_, 0);
    const int64_t delta = e->nStart - 4 * kSecond;
    EXPECT_NEAR((double)(3 * kSecond), (double)delta, (double)PixelTime(1));
    EXPECT_EQ((std::vector<int64_t>{0, 5 * kSecond + delta, 7 * kSecond + delta}), Times());
    EXPECT_EQ(at5, CentreX(1));
    EXPECT_EQ(at7, CentreX(2));
    EXPECT_EQ(steps + 1, UndoCount()) << "the event and its keys move as one step";

    ASSERT_TRUE(NK_SUCCEEDED(Undo()));
    FindVideo();
    EXPECT_EQ(4 * kSecond, Track_GetEvent(video_, 0)->nStart);
    EXPECT_EQ((std::vector<int64_t>{0, 5 * kSecond, 7 * kSecond, 9500 * kMs}), Times());
    EXPECT_EQ(at5, CentreX(1));

    // With envelopes not locked to events, the keys stay where they are.
    g_Prefs.lockEnvelopesToEvents = 0;
    Sleep(GetDoubleClickTime() + 20);
    Drag(X(6 * kSecond), y, X(9 * kSecond), y);
    EXPECT_NE(4 * kSecond, Track_GetEvent(video_, 0)->nStart);
    EXPECT_EQ((std::vector<int64_t>{0, 5 * kSecond, 7 * kSecond, 9500 * kMs}), Times());
}

// A nudge from the number pad is a move like a drag: with envelopes locked to events the nudged
// event's motion keys and envelope points go along in the nudge's one step, and with the lock off
// they stay.
TEST_F(MotionLanes, NudgedEventsTakeTheirKeysAndEnvelopePointsWhenLocked)
{
    const int64_t kMs = kSecond / 1000;
    g_Prefs.lockEnvelopesToEvents = 1;
    tEVENT* e = nullptr;
    ASSERT_NO_FATAL_FAILURE(KeyedEvent(&e));
    const double at5 = CentreX(1);
    SelectOnly(e);
    const int64_t frame = (int64_t)View()->frameDuration;
    ASSERT_GT(frame, 0);
    const uint32_t steps = UndoCount();

    struct Case {
        const char* label;
        WPARAM key;
        int64_t delta;
    } cases[] = {{"right by a frame", VK_NUMPAD3, frame}, {"right by a pixel", VK_NUMPAD6, frame + PixelTime(1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Key(c.key);
        EXPECT_NEAR((double)(4 * kSecond + c.delta), (double)Track_GetEvent(video_, 0)->nStart, (double)PixelTime(1));
        const int64_t d = Track_GetEvent(video_, 0)->nStart - 4 * kSecond;
        EXPECT_EQ((std::vector<int64_t>{0, 5 * kSecond + d, 7 * kSecond + d, 9500 * kMs}), Times());
        EXPECT_EQ(at5, CentreX(1)) << "a key keeps its box";
        EXPECT_EQ((std::vector<int64_t>{5 * kSecond + d, 9500 * kMs}), LevelTimes(video_));
    }
    EXPECT_EQ(steps + 2, UndoCount()) << "one step a nudge";
    const int64_t moved = Track_GetEvent(video_, 0)->nStart - 4 * kSecond;

    // Undo and redo take event, keys and points back and forth together.
    ASSERT_EQ(NK_S_OK, Undo());
    ASSERT_EQ(NK_S_OK, Undo());
    FindVideo();
    EXPECT_EQ(4 * kSecond, Track_GetEvent(video_, 0)->nStart);
    EXPECT_EQ((std::vector<int64_t>{0, 5 * kSecond, 7 * kSecond, 9500 * kMs}), Times());
    EXPECT_EQ((std::vector<int64_t>{5 * kSecond, 9500 * kMs}), LevelTimes(video_));
    ASSERT_EQ(NK_S_OK, Redo());
    ASSERT_EQ(NK_S_OK, Redo());
    EXPECT_EQ(4 * kSecond + moved, Track_GetEvent(video_, 0)->nStart);
    EXPECT_EQ((std::vector<int64_t>{0, 5 * kSecond + moved, 7 * kSecond + moved, 9500 * kMs}), Times());
    EXPECT_EQ((std::vector<int64_t>{5 * kSecond + moved, 9500 * kMs}), LevelTimes(video_));

    // Unlocked, a nudge moves the event alone.
    g_Prefs.lockEnvelopesToEvents = 0;
    SelectOnly(Track_GetEvent(video_, 0));
    Key(VK_NUMPAD1);
    EXPECT_EQ(4 * kSecond + moved - frame, Track_GetEvent(video_, 0)->nStart);
    EXPECT_EQ((std::vector<int64_t>{0, 5 * kSecond + moved, 7 * kSecond + moved, 9500 * kMs}), Times());
    EXPECT_EQ((std::vector<int64_t>{5 * kSecond + moved, 9500 * kMs}), LevelTimes(video_));
}

// Events dragged to another video track take their motion keys and envelope points onto it in the
// drop's one step; Esc while the ghost is held changes nothing, and Numpad 2 moves them down a track
// with their keys the same way.
TEST_F(MotionLanes, EventsMovedToAnotherTrackTakeTheirKeysAndPointsAlong)
{
    const int64_t kMs = kSecond / 1000;
    g_Prefs.lockEnvelopesToEvents = 1;
    tTRACK* other = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&other, project_, TRACKTYPE_VIDEO, video_->nListIndex + 1, L"Second"));
    other->nHeight = 80;
    tEVENT* e = nullptr;
    ASSERT_NO_FATAL_FAILURE(KeyedEvent(&e));
    const double at5 = CentreX(1);
    auto otherTimes = [&] {
        std::vector<int64_t> out;
        const tNKLIST* list = other->block.video.motion.apLists[TRACKMOTION_POSITION];
        for (int32_t i = 0; list && i < list->nCount; ++i)
            out.push_back(TrackMotion_Keys(list)[i].nTime);
        return out;
    };
    auto findOther = [&] {
        FindVideo();
        tNKLIST* tracks = Project_GetTracks(project_);
        for (int i = 0; i < tracks->nCount; ++i) {
            tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
            if (t->pszName && wcscmp(t->pszName, L"Second") == 0)
                other = t;
        }
    };
    const int x0 = X(6 * kSecond), y0 = TrackView_GetTrackRow(View(), video_->nListIndex)->top + 12;
    const int y1 = MidY(other);
    ASSERT_EQ((uint32_t)HIT_BODY, Part(x0, y0));
    const uint32_t steps = UndoCount();

    // Held over the other track, then Esc: nothing has changed.
    Hold(x0, y0, X(7 * kSecond), y1);
    SendMessageW(View()->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    Flush();
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_EQ(video_, e->pTrack);
    EXPECT_EQ(4 * kSecond, e->nStart);
    EXPECT_EQ((std::vector<int64_t>{0, 5 * kSecond, 7 * kSecond, 9500 * kMs}), Times());
    EXPECT_EQ((std::vector<int64_t>{0}), otherTimes());
    EXPECT_EQ(steps, UndoCount());

    // Dropped there a second later: keys and points under the event land on the other track.
    Sleep(GetDoubleClickTime() + 20);
    Drag(x0, y0, X(7 * kSecond), y1);
    ASSERT_EQ(other, e->pTrack);
    const int64_t d = e->nStart - 4 * kSecond;
    EXPECT_NEAR((double)kSecond, (double)d, (double)PixelTime(1));
    EXPECT_EQ((std::vector<int64_t>{0, 9500 * kMs}), Times()) << "the key outside the event stays";
    EXPECT_EQ((std::vector<int64_t>{0, 5 * kSecond + d, 7 * kSecond + d}), otherTimes());
    EXPECT_EQ(at5, TrackMotion_Keys(other->block.video.motion.apLists[TRACKMOTION_POSITION])[1].box.centre.x);
    EXPECT_EQ((std::vector<int64_t>{9500 * kMs}), LevelTimes(video_));
    EXPECT_EQ((std::vector<int64_t>{5 * kSecond + d}), LevelTimes(other));
    EXPECT_EQ(steps + 1, UndoCount()) << "one step for the event, its keys and its points";

    ASSERT_EQ(NK_S_OK, Undo());
    findOther();
    ASSERT_EQ(1, Track_GetEventCount(video_));
    EXPECT_EQ(4 * kSecond, Track_GetEvent(video_, 0)->nStart);
    EXPECT_EQ((std::vector<int64_t>{0, 5 * kSecond, 7 * kSecond, 9500 * kMs}), Times());
    EXPECT_EQ((std::vector<int64_t>{0}), otherTimes());
    EXPECT_EQ((std::vector<int64_t>{5 * kSecond, 9500 * kMs}), LevelTimes(video_));
    EXPECT_EQ((std::vector<int64_t>{}), LevelTimes(other));

    // Numpad 2: down to the next video track, keys and points along, at the same times.
    SelectOnly(Track_GetEvent(video_, 0));
    Key(VK_NUMPAD2);
    ASSERT_EQ(1, Track_GetEventCount(other));
    EXPECT_EQ((std::vector<int64_t>{0, 9500 * kMs}), Times());
    EXPECT_EQ((std::vector<int64_t>{0, 5 * kSecond, 7 * kSecond}), otherTimes());
    EXPECT_EQ((std::vector<int64_t>{5 * kSecond}), LevelTimes(other));
    EXPECT_EQ(steps + 1, UndoCount());
}

} // namespace
