// The keyframe rows of a video track on the main timeline: the lanes below the events (collapsed
// or one per effect), their diamonds drawn where the keyframes are, the track's envelopes kept
// above them, and a keyframe selected and dragged in time as one undo step, Esc putting it back.
#include "timeline_tools_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "editing/event_menu.h"
#include "persist/undo_ids.h"
#include "resources/command_ids.h"
#include "tracks/header_layout.h"
#include "model/envelope_kinds.h"
#include "model/keyframe_lanes.h"
#include "model/video_fx.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "plugins/plugins.h"
#include "plugins/videofx/video_fx_wnd.h"
#include "tracks/keyframe_rows.h"
#include "tracks/keyframes/keyframe_strip.h"

namespace {

class KeyframeRows : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        g_Prefs.keyframeLaneMask |= 0x2;
        ASSERT_EQ(NK_S_OK, Track_Create(&video_, project_, TRACKTYPE_VIDEO, 0, L"Picture"));
        video_->nHeight = 120;
        {
            CProjectLock hold(project_, 1);
            fx1_ = VideoFx_InsertPlugIn(&video_->block.video.pFxChain, CLSID_NkBrightnessFx, -1, -1);
            fx2_ = VideoFx_InsertPlugIn(&video_->block.video.pFxChain, CLSID_NkBrightnessFx, -1, -1);
        }
        ASSERT_TRUE(fx1_ && fx2_);
        NkVideoKeyframe_InsertSmart(fx1_, 4 * kSecond, -1, -1);
        NkVideoKeyframe_InsertSmart(fx1_, 8 * kSecond, -1, -1);
        NkVideoKeyframe_InsertSmart(fx2_, 12 * kSecond, -1, -1);
        TrackView_SetSelectionEx(View(), 19 * kSecond, 0, 0);
        Paint();
    }
    void Paint()
    {
        Flush();
        TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
        UpdateWindow(View()->hwnd);
    }
    std::vector<int64_t> Times(tNKVIDEOFILTERCACHE* c)
    {
        std::vector<int64_t> t;
        for (int32_t i = 0; i < NkVideoKeyframe_GetCount(c); ++i)
            t.push_back(NkVideoKeyframe_Get(c, i)->nTime);
        return t;
    }
    COLORREF PixelAt(int x, int y)
    {
        HDC dc = GetDC(View()->hwnd);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(View()->hwnd, dc);
        return c;
    }
    tTRACK* video_ = nullptr;
    tNKVIDEOFILTERCACHE* fx1_ = nullptr;
    tNKVIDEOFILTERCACHE* fx2_ = nullptr;
};

TEST_F(KeyframeRows, LanesTakeTheBottomOfTheRowCollapsedOrOnePerEffect)
{
    tTRACKVIEW* view = View();
    ASSERT_EQ(2, Track_GetKeyframeLaneSummary(video_, 1, nullptr));
    const tTRACKROW* row = TrackView_GetTrackRow(view, video_->nListIndex);
    ASSERT_NE(nullptr, row);
    struct Case {
        const char* label;
        bool expanded;
        int height;
    } cases[] = {
        {"collapsed: one half lane", false, KeyframeStrip_GetRowHeight(0)},
        {"expanded: a full lane for each effect", true, 2 * KeyframeStrip_GetRowHeight(1) + 1},
    };
    for (const Case& c : cases) {
        Track_SetFlags(video_, c.expanded ? (uint32_t)TRKF_KEYFRAMELANES : 0u, TRKF_KEYFRAMELANES);
        Paint();
        row = TrackView_GetTrackRow(view, video_->nListIndex);
        const RECT lanes = KeyframeRows_GetRect(view, video_);
        EXPECT_EQ(row->bottom, lanes.bottom) << c.label;
        EXPECT_EQ(c.height, lanes.bottom - lanes.top) << c.label;
        // Hit parts: a keyframe of the first lane, empty lane space, the events above.
        const int y = c.expanded ? lanes.top + 1 + KeyframeStrip_GetRowHeight(1) / 2 : (lanes.top + lanes.bottom) / 2;
        EXPECT_EQ((uint32_t)HITCLASS_KEYFRAMES | (uint32_t)KFROW_KEY | 1u, Part(X(4 * kSecond), y)) << c.label;
        EXPECT_EQ(HITCLASS_KEYFRAMES | 1u, Part(X(6 * kSecond), y)) << c.label;
        EXPECT_EQ(0u, Part(X(6 * kSecond), lanes.top - 5) & HITCLASS_MASK) << c.label;
        // The diamond shows in the lane: its centre is not the lane's shade.
        EXPECT_NE(PixelAt(X(6 * kSecond), y), PixelAt(X(4 * kSecond), y)) << c.label;
    }
    // The second lane's keyframe, in the second lane only.
    const RECT lanes = KeyframeRows_GetRect(view, video_);
    const int y2 = lanes.top + 1 + KeyframeStrip_GetRowHeight(1) * 3 / 2;
    EXPECT_EQ((uint32_t)HITCLASS_KEYFRAMES | (uint32_t)KFROW_KEY | 2u, Part(X(12 * kSecond), y2));
    EXPECT_EQ(HITCLASS_KEYFRAMES | 2u, Part(X(4 * kSecond), y2));
    // The header's K box collapses and expands them.
    TrackList_LayoutHeaders(view);
    const RECT keys = TrackList_GetControlRect(view, video_, TLH_KEYFRAMES);
    ASSERT_LT(keys.left, keys.right) << "the header shows its keyframes button";
    const int kx = (keys.left + keys.right) / 2, ky = (keys.top + keys.bottom) / 2;
    Sleep(GetDoubleClickTime() + 20);
    Mouse(WM_LBUTTONDOWN, kx, ky, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, kx, ky, 0);
    Flush();
    EXPECT_FALSE(video_->dwFlags & TRKF_KEYFRAMELANES);
    Sleep(GetDoubleClickTime() + 20);
    // Collapsed, the button sits at the row's foot.
    TrackList_LayoutHeaders(view);
    const RECT collapsed = TrackList_GetControlRect(view, video_, TLH_KEYFRAMES);
    ASSERT_LT(collapsed.left, collapsed.right);
    const int cx = (collapsed.left + collapsed.right) / 2, cy = (collapsed.top + collapsed.bottom) / 2;
    Mouse(WM_LBUTTONDOWN, cx, cy, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, cx, cy, 0);
    Flush();
    EXPECT_TRUE(video_->dwFlags & TRKF_KEYFRAMELANES);
    // The lanes give way to at least 43 pixels of events: a low row has none.
    video_->nHeight = 40;
    Paint();
    EXPECT_EQ(0, KeyframeRows_GetRect(view, video_).bottom - KeyframeRows_GetRect(view, video_).top);
}

// What the lane menu offered, and the test's answer.
std::vector<UINT> s_LaneItems, s_LaneChecked;
UINT s_LaneAnswer;

UINT AnswerLaneMenu(HMENU menu, UINT, int, int, HWND)
{
    s_LaneItems.clear();
    s_LaneChecked.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT id = GetMenuItemID(menu, i);
        s_LaneItems.push_back(id);
        if (GetMenuState(menu, (UINT)i, MF_BYPOSITION) & MF_CHECKED)
            s_LaneChecked.push_back(id);
    }
    return s_LaneAnswer;
}

TEST_F(KeyframeRows, ALanesMenuInTheHeaderBypassesItsEffectAsOneStep)
{
    Track_SetFlags(video_, TRKF_KEYFRAMELANES, TRKF_KEYFRAMELANES);
    Paint();
    auto* saved = g_TrackViewTrackPopup;
    g_TrackViewTrackPopup = AnswerLaneMenu;
    auto rightClickLane = [&](int lane, UINT answer) {
        s_LaneAnswer = answer;
        const RECT lanes = KeyframeRows_GetRect(View(), video_);
        const int x = View()->panes[TVP_TRACKLIST]->rect.left + 30;
        const int y = lanes.top + 1 + lane * KeyframeStrip_GetRowHeight(1) + KeyframeStrip_GetRowHeight(1) / 2;
        RightClickAt(View()->hwnd, x, y);
        Flush();
    };
    auto enabled = [&](int lane) {
        tKEYFRAMELANES summary;
        Track_GetKeyframeLaneSummary(video_, 1, &summary);
        int on = -1;
        wchar_t name[64];
        Track_GetLaneName(video_, lane, &summary, name, 64, &on);
        return on;
    };
    rightClickLane(1, 0);
    EXPECT_EQ(std::vector<UINT>({ID_KEYFRAMES_LANE_PROPERTIES, ID_KEYFRAMES_LANE_BYPASS}), s_LaneItems);
    EXPECT_EQ(std::vector<UINT>({ID_KEYFRAMES_LANE_BYPASS}), s_LaneChecked) << "the effect runs";
    const uint32_t undo = UndoCount();
    rightClickLane(1, ID_KEYFRAMES_LANE_BYPASS);
    EXPECT_EQ(0, enabled(1));
    EXPECT_EQ(1, enabled(0)) << "the other lane's effect still runs";
    EXPECT_EQ(undo + 1, UndoCount());
    EXPECT_EQ(EDITKIND_LANEDISABLE, TopKind());
    rightClickLane(1, 0);
    EXPECT_TRUE(s_LaneChecked.empty()) << "bypassed";
    rightClickLane(1, ID_KEYFRAMES_LANE_BYPASS);
    EXPECT_EQ(1, enabled(1));
    EXPECT_EQ(EDITKIND_LANEENABLE, TopKind());
    // Collapsed lanes have no menu of their own: the track's menu shows.
    Track_SetFlags(video_, 0, TRKF_KEYFRAMELANES);
    Paint();
    s_LaneItems.clear();
    rightClickLane(0, 0);
    EXPECT_EQ(s_LaneItems.end(), std::find(s_LaneItems.begin(), s_LaneItems.end(), (UINT)ID_KEYFRAMES_LANE_PROPERTIES));
    g_TrackViewTrackPopup = saved;
}

TEST_F(KeyframeRows, TrackEnvelopesStayAboveTheLanes)
{
    Track_SetFlags(video_, TRKF_KEYFRAMELANES, TRKF_KEYFRAMELANES);
    {
        CProjectLock hold(project_, 1);
        ASSERT_EQ(NK_S_OK, TrackEnvelope_CreateKind(project_, &video_->envelopes, TRACKTYPE_VIDEO,
                                                    ENVKIND_COMPOSITELEVEL, nullptr));
    }
    Paint();
    const RECT lanes = KeyframeRows_GetRect(View(), video_);
    ASSERT_GT(lanes.bottom, lanes.top);
    EXPECT_LE(video_->envelopes.rcLane.bottom, lanes.top);
    EXPECT_GT(video_->envelopes.rcLane.bottom, video_->envelopes.rcLane.top + 20);
}

TEST_F(KeyframeRows, AKeyframeDragsInTimeAsOneStepAndEscPutsItBack)
{
    tTRACKVIEW* view = View();
    Track_SetFlags(video_, TRKF_KEYFRAMELANES, TRKF_KEYFRAMELANES);
    Paint();
    const RECT lanes = KeyframeRows_GetRect(view, video_);
    const int y = lanes.top + 1 + KeyframeStrip_GetRowHeight(1) / 2;
    // Right by 40 pixels: the keyframe follows, selected; one step.
    Drag(X(8 * kSecond), y, X(8 * kSecond) + 40, y);
    ASSERT_EQ(2u, Times(fx1_).size());
    EXPECT_NEAR((double)(8 * kSecond + PixelTime(40)), (double)Times(fx1_)[1], (double)PixelTime(1));
    EXPECT_TRUE(NkVideoKeyframe_Get(fx1_, 1)->dwFlags & NKVKF_SELECTED);
    EXPECT_FALSE(NkVideoKeyframe_Get(fx1_, 0)->dwFlags & NKVKF_SELECTED);
    EXPECT_EQ(1u, UndoCount());
    // Past the first keyframe to the left: the lane is sorted again at the release.
    Paint();
    Sleep(GetDoubleClickTime() + 20);
    const int x = TrackView_TimeToX(view, Times(fx1_)[1]);
    Drag(x, y, X(2 * kSecond), y);
    EXPECT_NEAR((double)(2 * kSecond), (double)Times(fx1_)[0], (double)PixelTime(1));
    EXPECT_EQ(4 * kSecond, Times(fx1_)[1]);
    EXPECT_EQ(2u, UndoCount());
    // Esc during a drag: back where it was, no step.
    Paint();
    Sleep(GetDoubleClickTime() + 20);
    const std::vector<int64_t> before = Times(fx1_);
    Hold(X(4 * kSecond), y, X(6 * kSecond), y);
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    Flush();
    EXPECT_EQ(before, Times(fx1_));
    EXPECT_EQ(2u, UndoCount());
    EXPECT_EQ(nullptr, GetCapture());
    // A click on a keyframe puts the cursor there; a double-click on empty lane space adds one.
    Sleep(GetDoubleClickTime() + 20);
    Mouse(WM_LBUTTONDOWN, X(4 * kSecond), y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, X(4 * kSecond), y, 0);
    Flush();
    EXPECT_EQ(4 * kSecond, view->cursor);
    Sleep(GetDoubleClickTime() + 20);
    Mouse(WM_LBUTTONDBLCLK, X(16 * kSecond), y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, X(16 * kSecond), y, 0);
    Flush();
    EXPECT_EQ(3u, Times(fx1_).size());
    EXPECT_EQ(3u, UndoCount());
}


TEST_F(KeyframeRows, AClickOnAKeyShowsItsEffectAndAnOpenedEditorFollowsTheCursor)
{
    tTRACKVIEW* view = View();
    Track_SetFlags(video_, TRKF_KEYFRAMELANES, TRKF_KEYFRAMELANES);
    Paint();
    const RECT lanes = KeyframeRows_GetRect(view, video_);
    const int h = KeyframeStrip_GetRowHeight(1);
    auto laneY = [&](int lane) { return lanes.top + 1 + lane * h + h / 2; };
    auto click = [&](UINT msg, int64_t t, int lane) {
        Sleep(GetDoubleClickTime() + 20);
        Mouse(msg, X(t), laneY(lane), MK_LBUTTON);
        Mouse(WM_LBUTTONUP, X(t), laneY(lane), 0);
        Flush();
    };
    auto stripCursor = [] { return KeyframeStrip_GetCursorTime(VideoFxWnd_GetStrip(VideoFxWnd_Get())); };
    const tVIDEOFXHOOKS saved = VideoFx_GetHooks();
    VideoFxWnd_InstallHooks();   // as start-up does
    struct Restore {
        tVIDEOFXHOOKS hooks;
        ~Restore()
        {
            VideoFxWnd_Close();
            VideoFx_SetHooks(&hooks);
        }
    } restore{saved};
    g_Prefs.syncCursor = 0;
    tKEYFRAMELANES s;
    Track_GetKeyframeLaneSummary(video_, 1, &s);
    Track_OpenLaneEditor(video_, 0, &s, nullptr);
    tVIDEOFXWND* w = VideoFxWnd_Get();
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(0, VideoFxWnd_GetCurrentIndex(w));
    const int64_t before = stripCursor();
    ASSERT_NE(12 * kSecond, before);

    // A click on the second effect's key turns the open window to that effect, no step; with Sync
    // Cursor off its strip stays where it was.
    const uint32_t steps = UndoCount();
    click(WM_LBUTTONDOWN, 12 * kSecond, 1);
    EXPECT_EQ(12 * kSecond, view->cursor);
    EXPECT_EQ(w, VideoFxWnd_Get());
    EXPECT_EQ(1, VideoFxWnd_GetCurrentIndex(w));
    EXPECT_EQ(video_, VideoFxWnd_GetOwner(w));
    EXPECT_EQ((int32_t)VFXTARGET_TRACK, VideoFxWnd_GetKind(w));
    EXPECT_EQ(before, stripCursor());
    EXPECT_EQ(steps, UndoCount());

    // A double-click that opens the editor: its strip follows to the key, Sync Cursor stays off.
    VideoFxWnd_Close();
    Flush();
    ASSERT_EQ(nullptr, VideoFxWnd_Get());
    click(WM_LBUTTONDBLCLK, 8 * kSecond, 0);
    w = VideoFxWnd_Get();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(0, VideoFxWnd_GetCurrentIndex(w));
    EXPECT_EQ(8 * kSecond, stripCursor());
    EXPECT_EQ(0u, g_Prefs.syncCursor);

    // With Sync Cursor on, a plain click brings the strip along as well.
    g_Prefs.syncCursor = 1;
    click(WM_LBUTTONDOWN, 12 * kSecond, 1);
    EXPECT_EQ(1, VideoFxWnd_GetCurrentIndex(w));
    EXPECT_EQ(12 * kSecond, stripCursor());
}


// What the rows' menu offered, and the answer it gets.
struct tMENUSEEN {
    std::vector<UINT> items, checked, greyed;
    UINT answer = 0;
    int shown = 0;
} s_Seen;

UINT AnswerRows(HMENU menu, UINT, int, int, HWND)
{
    ++s_Seen.shown;
    s_Seen.items.clear();
    s_Seen.checked.clear();
    s_Seen.greyed.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == (UINT)-1)
            continue;
        s_Seen.items.push_back(id);
        const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
        if (state & MF_CHECKED)
            s_Seen.checked.push_back(id);
        if (state & MF_GRAYED)
            s_Seen.greyed.push_back(id);
    }
    return s_Seen.answer;
}

bool Has(const std::vector<UINT>& ids, UINT id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST_F(KeyframeRows, TheRowsMenusRetypeDeleteAddAndExpand)
{
    tTRACKVIEW* view = View();
    auto* saved = g_TrackViewTrackPopup;
    g_TrackViewTrackPopup = AnswerRows;
    s_Seen = {};
    auto rightClick = [&](int x, int y, UINT answer) {
        s_Seen.answer = answer;
        Mouse(WM_RBUTTONDOWN, x, y, MK_RBUTTON);
        Mouse(WM_RBUTTONUP, x, y, 0);
        Paint();
    };
    auto type = [&](int lane, int key) {
        tKEYFRAMELANES s;
        Track_GetKeyframeLaneSummary(video_, 1, &s);
        int32_t t = -1;
        Track_GetLaneKeyframe(video_, lane, key, &s, &t, nullptr, nullptr, nullptr, nullptr);
        return t;
    };
    // Collapsed: the menu only opens the lanes.
    Paint();
    RECT lanes = KeyframeRows_GetRect(view, video_);
    rightClick(X(6 * kSecond), lanes.top + 2, ID_KEYFRAMES_ADD_KEYFRAME);
    ASSERT_EQ(1, s_Seen.shown);
    EXPECT_EQ((std::vector<UINT>{ID_KEYFRAMES_ADD_KEYFRAME}), s_Seen.items);
    EXPECT_TRUE(video_->dwFlags & TRKF_KEYFRAMELANES);
    EXPECT_EQ(0u, UndoCount());
    Paint();
    lanes = KeyframeRows_GetRect(view, video_);
    const int h = KeyframeStrip_GetRowHeight(1);
    const int lane0 = lanes.top + 1 + h / 2, lane1 = lane0 + h;

    // On a keyframe: its type is marked; Hold retypes it as one step.
    const int32_t before = type(0, 1);
    ASSERT_NE(1, before);
    rightClick(X(8 * kSecond), lane0, ID_KEYFRAMES_HOLD);
    EXPECT_TRUE(Has(s_Seen.items, ID_KEYFRAMES_DELETE_KEYFRAME));
    EXPECT_TRUE(Has(s_Seen.checked, ID_KEYFRAMES_LINEAR + (UINT)before));
    EXPECT_FALSE(Has(s_Seen.items, ID_ENVELOPE_THIN));
    EXPECT_EQ(1, type(0, 1));
    EXPECT_EQ(1u, UndoCount());
    // The same type again changes nothing and leaves no step.
    rightClick(X(8 * kSecond), lane0, ID_KEYFRAMES_HOLD);
    EXPECT_TRUE(Has(s_Seen.checked, ID_KEYFRAMES_HOLD));
    EXPECT_EQ(1u, UndoCount());

    // Between keyframes: the lane's menu names the segment's type and adds a keyframe there.
    rightClick(X(10 * kSecond), lane0, ID_KEYFRAMES_ADD_KEYFRAME);
    EXPECT_TRUE(Has(s_Seen.checked, ID_KEYFRAMES_HOLD)) << "the keyframe before the pointer";
    EXPECT_FALSE(Has(s_Seen.items, ID_KEYFRAMES_DELETE_KEYFRAME));
    ASSERT_EQ(3u, Times(fx1_).size());
    EXPECT_NEAR((double)(10 * kSecond), (double)Times(fx1_)[2], (double)PixelTime(1));
    EXPECT_EQ(2u, UndoCount());

    // A lane with one keyframe cannot lose it.
    rightClick(X(12 * kSecond), lane1, ID_KEYFRAMES_DELETE_KEYFRAME);
    EXPECT_TRUE(Has(s_Seen.greyed, ID_KEYFRAMES_DELETE_KEYFRAME));
    EXPECT_EQ(1u, Times(fx2_).size());
    // Delete on a keyframe of a lane with more.
    rightClick(X(10 * kSecond), lane0, ID_KEYFRAMES_DELETE_KEYFRAME);
    EXPECT_EQ((std::vector<int64_t>{4 * kSecond, 8 * kSecond}), Times(fx1_));
    EXPECT_EQ(3u, UndoCount());

    // Shift+click on empty lane space adds a keyframe too.
    SetKeys(false, true, false);
    Mouse(WM_LBUTTONDOWN, X(16 * kSecond), lane1, MK_LBUTTON | MK_SHIFT);
    Mouse(WM_LBUTTONUP, X(16 * kSecond), lane1, MK_SHIFT);
    SetKeys(false, false, false);
    Flush();
    EXPECT_EQ(2u, Times(fx2_).size());
    EXPECT_EQ(4u, UndoCount());
    g_TrackViewTrackPopup = saved;
}


// The tip over a keyframe names its effect (collapsed: every effect with a keyframe at that time)
// and its time.
TEST_F(KeyframeRows, AKeyframesTipNamesItsLanesAndTime)
{
    tTRACKVIEW* view = View();
    NkVideoKeyframe_InsertSmart(fx2_, 8 * kSecond, -1, -1);
    Paint();
    const RECT lanes = KeyframeRows_GetRect(view, video_);
    auto tipAt = [&](int64_t t, int y) {
        view->tipText[0] = 0;
        Part(X(t), y);
        return std::wstring(view->tipText);
    };
    tKEYFRAMELANES s;
    Track_GetKeyframeLaneSummary(video_, 1, &s);
    wchar_t first[128] = {}, second[128] = {};
    ASSERT_GT(Track_GetLaneName(video_, 0, &s, first, 128, nullptr), 0);
    ASSERT_GT(Track_GetLaneName(video_, 1, &s, second, 128, nullptr), 0);
    const std::wstring both = tipAt(8 * kSecond, lanes.top + 2);
    EXPECT_EQ(0u, both.find(std::wstring(first) + L", " + second + L" at ")) << both;
    const std::wstring one = tipAt(4 * kSecond, lanes.top + 2);
    EXPECT_EQ(0u, one.find(std::wstring(first) + L" at ")) << one;
    EXPECT_EQ(std::wstring::npos, one.find(L", ")) << "only the first effect has a keyframe at 4 s: " << one;
}

} // namespace
