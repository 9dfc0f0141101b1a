// What the header's gestures do on the main timeline: a slider drag over several selected tracks
// moves them all as one undo step, video tracks nest as parents and children by their buttons,
// the composite mode menu sets the mode of the selected video tracks, the depth gutter selects a
// group, arming follows the selection with input monitoring, held buttons draw pressed and a
// right drag opens no menu.
#include "track_headers_fixture.h"

#include <stdlib.h>

#include <thread>

#include "../media/media_fixtures.h"
#include "modal_driver.h"
#include "audio/record/recorder.h"
#include "nkengine.h"
#include "editing/event_menu.h"
#include "editing/timeline_edits.h"
#include "include/prefs.h"
#include "model/track_compute.h"
#include "model/track_motion.h"
#include "model/keyframe_lanes.h"
#include "model/param_set.h"
#include "model/project_lock.h"
#include "persist/undo_ids.h"
#include "resources/editing_res.h"
#include "resources/command_ids.h"
#include "timeline/timeline.h"
#include "transport/transport.h"
#include "tracks/composite_modes.h"
#include "tracks/header_commands.h"
#include "tracks/header_paint.h"
#include "tracks/header_faders.h"
#include "tracks/header_sliders.h"
#include "tracks/record_arm.h"
#include "tracks/track_routing.h"
#include "tracks/track_selection.h"
#include "tracks/tracks.h"
#include "view_picture.h"

namespace {

UINT s_MenuAnswer;
int  s_MenusShown;

UINT AnswerMenu(HMENU, UINT, int, int, HWND)
{
    ++s_MenusShown;
    return s_MenuAnswer;
}

class HeaderGestures : public TrackHeadersFrame {
protected:
    void SetUp() override
    {
        TrackHeadersFrame::SetUp();
        savedPopup_ = g_TrackViewTrackPopup;
        g_TrackViewTrackPopup = AnswerMenu;
        s_MenusShown = 0;
        s_MenuAnswer = 0;
        TrackList_SetPaneWidth(View(), TRACKLIST_DEFAULT_WIDTH, 0);
        Paint();
    }
    void TearDown() override
    {
        g_TrackViewTrackPopup = savedPopup_;
        TrackList_DisarmAllTracks(View());
        TrackHeadersFrame::TearDown();
    }
    tTRACK* Track(int i) { return static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[i]; }
    // The two audio tracks made small, so that the video tracks below them are in view.
    void MinimiseAudio()
    {
        for (tTRACK* t : {upper_, lower_})
            Track_SetFlags(t, TRKF_MINIMISED, TRKF_MINIMISED);
    }
    tTRACK* AddVideo(const wchar_t* name)
    {
        tTRACK* t = nullptr;
        EXPECT_EQ(NK_S_OK, Track_Create(&t, project_, TRACKTYPE_VIDEO, -1, name));
        t->nHeight = 90;
        return t;
    }
    void Click(POINT p, WPARAM keys = 0)
    {
        Mouse(WM_LBUTTONDOWN, p.x, p.y, keys | MK_LBUTTON);
        Mouse(WM_LBUTTONUP, p.x, p.y, keys);
        Flush();
    }
    void ClickControl(tTRACK* t, uint32_t code, WPARAM keys = 0)
    {
        Paint();
        const RECT r = Control(t, code);
        ASSERT_LT(r.left, r.right) << "control " << code << " is shown";
        Click(Centre(r), keys);
    }
    void SelectOnly(std::initializer_list<tTRACK*> tracks)
    {
        TrackList_DeselectAll(View());
        for (tTRACK* t : tracks)
            Track_SetFlags(t, TRKF_SELECTED, TRKF_SELECTED);
        Flush();
    }
    std::vector<int> Depths()
    {
        std::vector<int> d;
        for (int i = 0; i < Project_GetTracks(project_)->nCount; ++i)
            if (Track(i)->nType == TRACKTYPE_VIDEO)
                d.push_back(Track(i)->nNestingDepth);
        return d;
    }
    static bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
    UINT (*savedPopup_)(HMENU, UINT, int, int, HWND) = nullptr;
};

// A drag of one selected fader moves the faders of the other selected audio tracks by the same
// amount, each from its own value and within its own range; the whole drag is one undo step.
TEST_F(HeaderGestures, ASliderDragMovesEverySelectedTrackOfItsTypeInOneStep)
{
    tTRACK* third = AddTrack(L"Effects");
    tTRACK* video = AddVideo(L"Picture");
    for (tTRACK* t : {upper_, lower_, third})
        t->nHeight = 60;
    Paint();
    ASSERT_EQ(1, TrackList_SetSliderValue(SLIDERSRC_VOLUME, lower_, -100));
    ASSERT_EQ(1, TrackList_SetSliderValue(SLIDERSRC_VOLUME, third, 100));
    const int32_t level = TrackList_GetSliderValue(SLIDERSRC_LEVEL, video);
    SelectOnly({upper_, lower_, third, video});
    const uint32_t steps = UndoCount();
    // Grab the upper fader at its thumb (0 dB) and move it 3 dB to the right.
    const RECT r = Slider(upper_, 0);
    ASSERT_GT(r.right - r.left, 40);
    int32_t lo, hi, def;
    TrackList_GetSliderRange(SLIDERSRC_VOLUME, upper_, &lo, &hi, &def);
    // Where the fader's thumb stands for a value.
    auto xOf = [&](int32_t v) -> int {
        for (int x = r.left; x < r.right; ++x)
            if (TrackList_SliderValueAtX(View(), upper_, TLH_FADER, x) >= v)
                return x;
        return (int)r.right;
    };
    const int y = (r.top + r.bottom) / 2, x0 = xOf(0);
    const int32_t start = TrackList_SliderValueAtX(View(), upper_, TLH_FADER, x0);
    Hold(x0, y, x0, y);
    const int x1 = xOf(start + 30);
    Mouse(WM_MOUSEMOVE, x1, y, MK_LBUTTON);
    // The others move by what the grabbed one moved from its value before the press (0 dB).
    const int32_t delta = TrackList_GetSliderValue(SLIDERSRC_VOLUME, upper_);
    Mouse(WM_LBUTTONUP, x1, y, 0);
    Flush();
    ASSERT_GT(delta, 0);
    EXPECT_EQ(-100 + delta, TrackList_GetSliderValue(SLIDERSRC_VOLUME, lower_)) << "from its own start";
    EXPECT_EQ(std::min(100 + delta, 120), TrackList_GetSliderValue(SLIDERSRC_VOLUME, third)) << "held at its top";
    EXPECT_EQ(level, TrackList_GetSliderValue(SLIDERSRC_LEVEL, video)) << "a video track is not an audio slider";
    EXPECT_EQ(steps + 1, UndoCount()) << "one step for all three";
    EXPECT_EQ(EDITKIND_TRACKVOLUME, TopKind());
    // Undo takes every fader back.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    EXPECT_EQ(0, TrackList_GetSliderValue(SLIDERSRC_VOLUME, Track(0)));
    EXPECT_EQ(-100, TrackList_GetSliderValue(SLIDERSRC_VOLUME, Track(1)));
    EXPECT_EQ(100, TrackList_GetSliderValue(SLIDERSRC_VOLUME, Track(2)));
    // An unselected track's fader moves alone.
    Paint();
    SelectOnly({Track(1), Track(2)});
    const RECT u = Slider(Track(0), 0);
    Sleep(GetDoubleClickTime() + 20);
    Drag(u.left + 5, (u.top + u.bottom) / 2, u.right - 5, (u.top + u.bottom) / 2);
    EXPECT_EQ(-100, TrackList_GetSliderValue(SLIDERSRC_VOLUME, Track(1)));
    EXPECT_EQ(100, TrackList_GetSliderValue(SLIDERSRC_VOLUME, Track(2)));
}

// The header's sliders are the kernel's faders; Esc in a ganged drag puts every track back and
// leaves no undo step, and the fader's thumb with them.
TEST_F(HeaderGestures, EscInAGangedFaderDragPutsEveryTrackBack)
{
    for (tTRACK* t : {upper_, lower_})
        t->nHeight = 60;
    Paint();
    ASSERT_EQ(1, TrackList_SetSliderValue(SLIDERSRC_VOLUME, lower_, -100));
    SelectOnly({upper_, lower_});
    tNKFADERINST* fader = TrackList_SyncSliderFader(View(), upper_, TLH_FADER);
    ASSERT_NE(nullptr, fader);
    int32_t lo, hi, def;
    TrackList_GetSliderRange(SLIDERSRC_VOLUME, upper_, &lo, &hi, &def);
    EXPECT_EQ(lo, FaderInst_Message(fader, NKFADER_GETMIN, 0, 0));
    EXPECT_EQ(hi, FaderInst_Message(fader, NKFADER_GETMAX, 0, 0));
    EXPECT_EQ(0, FaderInst_Message(fader, NKFADER_GETPOS, 0, 0));
    const uint32_t steps = UndoCount();
    const RECT r = Slider(upper_, 0);
    RECT thumb = {};
    ASSERT_TRUE(FaderInst_Message(fader, NKFADER_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb)));
    const int y = (r.top + r.bottom) / 2, x0 = (thumb.left + thumb.right) / 2;
    Hold(x0, y, x0 - 30, y);
    const int32_t moved = TrackList_GetSliderValue(SLIDERSRC_VOLUME, upper_);
    ASSERT_LT(moved, 0);
    EXPECT_EQ(-100 + moved, TrackList_GetSliderValue(SLIDERSRC_VOLUME, lower_)) << "ganged while held";
    SendMessageW(View()->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    Flush();
    EXPECT_EQ(0, TrackList_GetSliderValue(SLIDERSRC_VOLUME, Track(0)));
    EXPECT_EQ(-100, TrackList_GetSliderValue(SLIDERSRC_VOLUME, Track(1)));
    EXPECT_EQ(steps, UndoCount());
    EXPECT_EQ(nullptr, GetCapture());
    Paint();
    fader = TrackList_SyncSliderFader(View(), Track(0), TLH_FADER);
    ASSERT_NE(nullptr, fader);
    EXPECT_EQ(0, FaderInst_Message(fader, NKFADER_GETPOS, 0, 0)) << "the thumb is back";
    EXPECT_EQ(-1, FaderInst_Message(fader, NKFADER_GETGRABBED, 0, 0));
}

// The first paint of a header makes its sliders and draws them without asking for a paint after
// it; what a slider shows next still repaints it.
TEST_F(HeaderGestures, NewSlidersRepaintWhenWhatTheyShowChanges)
{
    upper_->nHeight = 60;
    lower_->nHeight = 60;
    Paint();
    tTRACK* t = AddTrack(L"New");
    t->nHeight = 60;
    const RECT r = Slider(t, 0);
    ASSERT_FALSE(IsRectEmpty(&r));
    ASSERT_LT(r.bottom, ListPane().bottom);
    ASSERT_EQ(0u, TrackList_GetPane(View())->faders.count(t->dwId));
    TrackView_InvalidateParts(View(), TVPART_ALL);
    UpdateWindow(View()->hwnd);
    ASSERT_EQ(1u, TrackList_GetPane(View())->faders.count(t->dwId)) << "made by the paint";
    ValidateRect(View()->hwnd, nullptr);
    tNKFADERINST* fader = TrackList_SyncSliderFader(View(), t, TLH_FADER);
    ASSERT_NE(nullptr, fader);
    FaderInst_Message(fader, NKFADER_SETTEXT, 0, reinterpret_cast<LPARAM>(L"-1.0 dB"));
    HRGN pending = CreateRectRgn(0, 0, 0, 0);
    EXPECT_NE(NULLREGION, GetUpdateRgn(View()->hwnd, pending, FALSE));
    EXPECT_TRUE(RectInRegion(pending, &r)) << "a new value repaints the slider";
    DeleteObject(pending);
    // A press takes the mouse in the view.
    EXPECT_TRUE(TrackList_PressSliderFader(View(), t, TLH_FADER, MK_LBUTTON, (r.left + r.right) / 2,
                                           (r.top + r.bottom) / 2));
    EXPECT_EQ(View()->hwnd, GetCapture());
    TrackList_CancelSliderFader(View());
    ReleaseCapture();
}

TEST_F(HeaderGestures, GangedFadeSlidersMoveTheSelectedVideoTracksAlike)
{
    tTRACK* a = AddVideo(L"A");
    tTRACK* b = AddVideo(L"B");
    for (tTRACK* t : {a, b})
        Track_SetFlags(t, TRKF_AUTOMATIONUI, TRKF_AUTOMATIONUI);
    ASSERT_EQ(1, TrackList_SetSliderValue(SLIDERSRC_FADE, b, -20));
    SelectOnly({a, b});
    TrackList_BeginSliderGesture(View(), a, SLIDERSRC_FADE, 1, 1);
    EXPECT_EQ(1, TrackList_GangSliderMove(View(), a, SLIDERSRC_FADE, 30));
    TrackList_EndSliderGesture(View(), a, SLIDERSRC_FADE, 0);
    EXPECT_EQ(30, TrackList_GetSliderValue(SLIDERSRC_FADE, a));
    EXPECT_EQ(10, TrackList_GetSliderValue(SLIDERSRC_FADE, b)) << "the same number of hundredths";
    EXPECT_EQ(0u, TrackList_GetPane(View())->flags & TLPF_GANGED) << "the gang ends with the gesture";
}

// Make-child nests the selected video tracks under the track above each; the first video track has
// nothing to nest under. Ctrl moves a whole group; make-parent takes a level off; each is one step.
TEST_F(HeaderGestures, TheChildAndParentButtonsNestVideoTracks)
{
    MinimiseAudio();
    tTRACK* a = AddVideo(L"A");
    tTRACK* b = AddVideo(L"B");
    tTRACK* c = AddVideo(L"C");
    for (tTRACK* t : {a, b, c})
        t->nHeight = 64;
    Paint();
    EXPECT_EQ(0, TrackList_PrevVideoDepthPlusOne(View(), a->nListIndex)) << "nothing above the first";
    EXPECT_EQ(NK_S_FALSE, TrackList_MakeCompositingChild(project_, View(), a, 0)) << "refused";
    SelectOnly({a, b, c});
    const uint32_t steps = UndoCount();
    ClickControl(b, TLH_MAKECHILD);
    EXPECT_EQ((std::vector<int>{0, 1, 1}), Depths()) << "the first stays, the others go under it";
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_COMPOSITENESTING, TopKind());
    EXPECT_TRUE(a->block.video.dwSwitches & VTRKSW_COMPOSITEPARENT);
    EXPECT_TRUE(c->block.video.dwSwitches & VTRKSW_COMPOSITECHILD);
    // Deeper than one below the track above is refused.
    SelectOnly({});
    EXPECT_EQ(NK_S_FALSE, TrackList_MakeCompositingChild(project_, View(), b, 0));
    EXPECT_EQ((std::vector<int>{0, 1, 1}), Depths());
    // An unselected track alone goes deeper; with Ctrl its group goes with it.
    ClickControl(c, TLH_MAKECHILD);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), Depths());
    Paint();
    ClickControl(b, TLH_MAKEPARENT);
    EXPECT_EQ(0, b->nNestingDepth);
    SelectOnly({});
    ASSERT_EQ(NK_S_OK, TrackList_MakeCompositingChild(project_, View(), b, 1));
    EXPECT_EQ(1, b->nNestingDepth) << "Ctrl takes the group along";
    EXPECT_GE(c->nNestingDepth, 2);
    // A depth of 0 cannot go up.
    EXPECT_EQ(NK_S_FALSE, TrackList_MakeCompositingParent(project_, View(), a));
    // Undo puts the depths back.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    EXPECT_EQ(0, Depths()[1]);
}

TEST_F(HeaderGestures, TheModeTableAndItsCommands)
{
    struct Case {
        UINT command;
        int32_t mode;
        const wchar_t* name;
        int listIndex;
    } cases[] = {
        {ID_COMPOSITE_3DSRCALPHA, COMPOSITE_3DSRCALPHA, L"&3D Source Alpha", 0},
        {ID_COMPOSITE_CUSTOM, COMPOSITE_CUSTOM, L"Custom...", 1},
        {ID_COMPOSITE_ADD, COMPOSITE_ADD, L"&Add", 2},
        {ID_COMPOSITE_SUBTRACT, COMPOSITE_SUBTRACT, L"&Subtract", 3},
        {ID_COMPOSITE_MULTIPLY, COMPOSITE_MULTIPLY, L"&Multiply (Mask)", 4},
        {ID_COMPOSITE_SRCALPHA, COMPOSITE_SRCALPHA, L"Source Al&pha", 5},
    };
    for (const Case& c : cases) {
        GUID id;
        EXPECT_EQ(c.mode, CompositeMode_FromCommand(c.command, &id)) << c.command;
        EXPECT_EQ(c.command, CompositeMode_CommandOf(c.mode, &id));
        wchar_t name[64] = {};
        EXPECT_EQ(1, CompositeMode_GetName(name, 64, c.mode, nullptr));
        EXPECT_STREQ(c.name, name);
        EXPECT_EQ(c.listIndex, CompositeMode_ToListIndex(c.mode, nullptr));
        int32_t back = 0;
        EXPECT_EQ(1, CompositeMode_FromListIndex(c.listIndex, &back, &id));
        EXPECT_EQ(c.mode, back);
    }
    EXPECT_EQ(6, CompositeMode_FixedCount());
    // A mode not in the table leaves the buffer as it was.
    wchar_t untouched[8] = L"keep";
    EXPECT_EQ(0, CompositeMode_GetName(untouched, 8, 77, nullptr));
    EXPECT_STREQ(L"keep", untouched);
    EXPECT_EQ(COMPOSITE_SEPARATOR, CompositeMode_FromCommand(ID_TRACK_DELETE, nullptr));
    // The menu lists the modes with the current one marked.
    HMENU menu = CompositeMode_BuildMenu(COMPOSITE_ADD, nullptr);
    ASSERT_NE(nullptr, menu);
    EXPECT_GE(GetMenuItemCount(menu), 7);
    EXPECT_EQ(MF_CHECKED, GetMenuState(menu, ID_COMPOSITE_ADD, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(0u, GetMenuState(menu, ID_COMPOSITE_SRCALPHA, MF_BYCOMMAND) & MF_CHECKED);
    DestroyMenu(menu);
}

// The mode button's menu sets the mode of the selected video tracks as one step; the mode already
// set changes nothing; the parent button sets only a parent's parent mode.
TEST_F(HeaderGestures, TheModeButtonSetsTheModeOfTheSelectedVideoTracks)
{
    MinimiseAudio();
    tTRACK* a = AddVideo(L"A");
    tTRACK* b = AddVideo(L"B");
    tTRACK* c = AddVideo(L"C");
    Paint();
    SelectOnly({a, b});
    const uint32_t steps = UndoCount();
    s_MenuAnswer = ID_COMPOSITE_MULTIPLY;
    ClickControl(a, TLH_COMPOSITEMODE);
    EXPECT_EQ(1, s_MenusShown);
    EXPECT_EQ(COMPOSITE_MULTIPLY, a->block.video.composite.nMode);
    EXPECT_EQ(COMPOSITE_MULTIPLY, b->block.video.composite.nMode);
    EXPECT_NE(COMPOSITE_MULTIPLY, c->block.video.composite.nMode) << "not selected";
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_TRACKOVERLAYTYPE, TopKind());
    EXPECT_FALSE(TrackList_GetRowUi(View(), a)->controls.flags & THC_VIDEO_MODEMENU) << "the button is up again";
    // The same mode again records nothing.
    ClickControl(a, TLH_COMPOSITEMODE);
    EXPECT_EQ(steps + 1, UndoCount());
    // A parent mode on a track that is no parent does nothing.
    EXPECT_EQ(NK_S_FALSE, TrackList_CompositeModeCommand(View(), c, ID_COMPOSITE_ADD, 1));
    ASSERT_EQ(NK_S_OK, TrackList_MakeCompositingChild(project_, View(), c, 0));
    Paint();
    s_MenuAnswer = ID_COMPOSITE_ADD;
    SelectOnly({b});
    ClickControl(b, TLH_PARENTCOMPOSITE);
    EXPECT_EQ(COMPOSITE_ADD, b->block.video.parentComposite.nMode);
    EXPECT_EQ(COMPOSITE_MULTIPLY, b->block.video.composite.nMode) << "its own mode stays";
    // Leaving 3D for a track with no keyframes to lose asks nothing.
    g_MotionDimensionDlgHook = [](int, int*) { return 2; };
    ASSERT_EQ(NK_S_OK, TrackList_CompositeModeCommand(View(), a, ID_COMPOSITE_3DSRCALPHA, 0));
    EXPECT_EQ(COMPOSITE_3DSRCALPHA, a->block.video.composite.nMode);
    g_MotionDimensionDlgHook = nullptr;
    if (getenv("TOVIN_NESTED_GROUP_SHOT")) {
        Paint();
        frametest::ViewPicture picture(View());
        picture.Paint();
        picture.Shot("TOVIN_NESTED_GROUP_SHOT");
    }
}

// The depth gutter beside a parent's children selects the group: alone on a click, added with Ctrl.
TEST_F(HeaderGestures, TheDepthGutterSelectsTheGroup)
{
    MinimiseAudio();
    tTRACK* a = AddVideo(L"A");
    tTRACK* b = AddVideo(L"B");
    tTRACK* c = AddVideo(L"C");
    tTRACK* d = AddVideo(L"D");
    for (tTRACK* t : {a, b, c, d})
        t->nHeight = 60;
    b->nNestingDepth = 1;
    c->nNestingDepth = 1;
    Project_UpdateCompositeNesting(project_);
    Paint();
    EXPECT_EQ(c->nListIndex, TrackList_FindCompositeGroupEnd(View(), a->nListIndex));
    const RECT gutter = Control(a, TLH_GUTTER);
    ASSERT_FALSE(Empty(gutter)) << "a parent shows its gutter";
    SelectOnly({upper_});
    Click(Centre(gutter));
    for (tTRACK* t : {a, b, c})
        EXPECT_TRUE(t->dwFlags & TRKF_SELECTED);
    EXPECT_FALSE(d->dwFlags & TRKF_SELECTED);
    EXPECT_FALSE(upper_->dwFlags & TRKF_SELECTED) << "a plain click selects the group alone";
    EXPECT_TRUE(TrackList_IsCompositeGroupSelected(View(), a->nListIndex));
    // Ctrl on a selected group takes it off again.
    SelectOnly({a, b, c, upper_});
    Click(Centre(gutter), MK_CONTROL);
    EXPECT_FALSE(a->dwFlags & TRKF_SELECTED);
    EXPECT_TRUE(upper_->dwFlags & TRKF_SELECTED);
    // A parent whose children are selected but which is not has the normal gutter.
    SelectOnly({b, c});
    EXPECT_FALSE(TrackList_IsCompositeGroupSelected(View(), a->nListIndex));
}

// Arming one of several selected audio tracks arms them all and starts input monitoring;
// disarming one disarms all and stops it. While playing, arming is refused.
TEST_F(HeaderGestures, ArmingFollowsTheSelectionAndMonitoringFollowsTheArmedTracks)
{
    // A recorder with an input to record from, and a folder for its takes.
    CRecorder* own = nullptr;
    if (!Recorder_Get()) {
        ASSERT_EQ(NK_S_OK, CRecorder_Create(&own));
        Recorder_Set(own);
    }
    wcscpy(project_->szRecordFolder, dir_.Root().c_str());
    fixtures::WavSpec port;
    port.rate = 48000;
    port.frames = 1;
    fixtures::WriteWav(dir_.Path(L"port.wav"), port);
    ASSERT_EQ(S_OK, NkRecordPort_OpenFile(0, dir_.Path(L"port.wav").c_str()));
    g_Prefs.doNotPromptForRecordFilesPath = 1;
    tTRACK* third = AddTrack(L"Effects");
    for (tTRACK* t : {upper_, lower_, third}) {
        t->nHeight = 60;
        t->block.audio.nRecordPort = 0;
    }
    Paint();
    SelectOnly({upper_, lower_, third});
    ClickControl(lower_, TLH_ARM);
    for (tTRACK* t : {upper_, lower_, third}) {
        EXPECT_TRUE(t->dwFlags & TRKF_ARMED) << t->pszName;
        EXPECT_TRUE(Recorder_IsArmed(t)) << t->pszName;
    }
    EXPECT_TRUE(Transport_IsRecMonitoring()) << "monitoring while a track is armed";
    ClickControl(upper_, TLH_ARM);
    for (tTRACK* t : {upper_, lower_, third}) {
        EXPECT_FALSE(t->dwFlags & TRKF_ARMED) << t->pszName;
        EXPECT_FALSE(Recorder_IsArmed(t)) << t->pszName;
    }
    EXPECT_FALSE(Transport_IsRecMonitoring());
    // An unselected track arms alone; the disarm-all of the transport reaches it.
    SelectOnly({upper_});
    ClickControl(third, TLH_ARM);
    EXPECT_TRUE(third->dwFlags & TRKF_ARMED);
    EXPECT_FALSE(upper_->dwFlags & TRKF_ARMED);
    TrackList_DisarmAllTracks(View());
    EXPECT_FALSE(third->dwFlags & TRKF_ARMED);
    EXPECT_FALSE(Recorder_IsArmed(third));
    EXPECT_FALSE(Transport_IsRecMonitoring());
    // While the main transport plays nothing is armed, whatever punch-in allows.
    EXPECT_TRUE(TrackList_CanArmNow(project_, upper_));
    ASSERT_EQ(NK_S_OK, TrackView_TransportPlay(View(), 0));
    if (Transport_IsPlaying()) {
        EXPECT_FALSE(TrackList_CanArmNow(project_, upper_));
        ClickControl(upper_, TLH_ARM);
        EXPECT_FALSE(upper_->dwFlags & TRKF_ARMED) << "refused while playing";
        TrackView_TransportStop(View(), nullptr);
        Flush();
    }
    g_Prefs.doNotPromptForRecordFilesPath = 0;
    if (own) {
        Recorder_Set(nullptr);
        CRecorder_Destroy(own);
    }
    NkRecordPort_Close(0);
}

// The volume keys step the focused track's fader, and the faders of the other selected tracks
// armed as it is; the pan keys its second slider; a track in automation read state stays.
TEST_F(HeaderGestures, VolumeKeysStepTheSelectedFadersArmedAlike)
{
    tTRACK* third = AddTrack(L"Effects");
    Paint();
    SelectOnly({upper_, lower_, third});
    Track_SetFlags(third, TRKF_ARMED, TRKF_ARMED);   // armed: not moved with the unarmed ones
    TrackList_SetFocusTrack(View(), upper_->nListIndex, TLFOCUS_NOSELECT, 0);
    auto key = [&](int id) {
        TrackView_TrackAreaMessage(View(), View()->panes[TVP_TRACKAREA], TVQ_KEYCOMMAND, (WPARAM)id, 0);
        Flush();
    };
    const uint32_t steps = UndoCount();
    key(ID_TRACKVIEW_TRACK_VOLUME_DOWN + 1);   // volume up
    EXPECT_EQ(1, TrackList_GetSliderValue(SLIDERSRC_VOLUME, upper_));
    EXPECT_EQ(1, TrackList_GetSliderValue(SLIDERSRC_VOLUME, lower_));
    EXPECT_EQ(0, TrackList_GetSliderValue(SLIDERSRC_VOLUME, third)) << "armed unlike the focused one";
    EXPECT_EQ(steps + 1, UndoCount()) << "one step for the key";
    key(ID_TRACKVIEW_TRACK_PAN_RIGHT);
    EXPECT_EQ(1, TrackList_GetSliderValue(SLIDERSRC_PAN, upper_));
    EXPECT_EQ(1, TrackList_GetSliderValue(SLIDERSRC_PAN, third)) << "the pan of every selected one";
    // Showing automation values in read state, the keys do nothing.
    Track_SetFlags(upper_, TRKF_AUTOMATIONUI, TRKF_AUTOMATIONUI);
    static_cast<CParamSet*>(upper_->pParamSet)->SetAutomationState(AUTOSTATE_READ);
    const int32_t before = TrackList_GetSliderValue(SLIDERSRC_VOLUME, upper_);
    EXPECT_EQ(0, TrackList_StepSlider(View(), upper_, 0, 1));
    EXPECT_EQ(before, TrackList_GetSliderValue(SLIDERSRC_VOLUME, upper_));
    static_cast<CParamSet*>(upper_->pParamSet)->SetAutomationState(0);
    Track_SetFlags(upper_, 0, TRKF_AUTOMATIONUI);
    Track_SetFlags(third, 0, TRKF_ARMED);
}

// The output button's menu routes the track, and the other selected audio tracks with it, to a
// bus as one step; the button is up again after the menu.
TEST_F(HeaderGestures, TheOutputButtonRoutesTheSelectedTracksToABus)
{
    project_->audio.nBusCount = 3;
    TrackList_SetPaneWidth(View(), 400, 0);
    Paint();
    SelectOnly({upper_, lower_});
    const uint32_t steps = UndoCount();
    s_MenuAnswer = ID_TRACK_OUTPUT_FIRST + 2;   // bus B
    ClickControl(upper_, TLH_OUTPUT);
    EXPECT_EQ(1, s_MenusShown);
    EXPECT_EQ(2, upper_->block.audio.nOutputBus);
    EXPECT_EQ(2, lower_->block.audio.nOutputBus);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_TRACKBUS, TopKind());
    EXPECT_FALSE(TrackList_GetRowUi(View(), upper_)->controls.flags & THC_AUDIO_OUTPUTMENU);
    // A bus the project does not have changes nothing.
    EXPECT_EQ(NK_S_FALSE, TrackList_OutputBusCommand(View(), upper_, ID_TRACK_OUTPUT_FIRST + 9));
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    EXPECT_EQ(0, Track(0)->block.audio.nOutputBus);
    EXPECT_EQ(0, Track(1)->block.audio.nOutputBus);
    project_->audio.nBusCount = 0;
}

// The height ladder of a 400-unit view: 400, 300, 200, 133, 100, 80, then 64 and steps of 8 down
// to 32; a view lower than 64 has none.
TEST_F(HeaderGestures, TheHeightLadderStepsDownFromTheFullHeight)
{
    struct Case {
        int full, which, height, expected;
    } cases[] = {
        {400, 0, 500, 400}, {400, 0, 90, 80}, {400, 1, 90, 100}, {400, 2, 90, 7}, {400, 0, 80, 64},
        {400, 0, 64, 56},   {400, 0, 20, 32}, {400, 1, 500, 400}, {400, 1, 300, 400}, {400, 2, 500, 2},
        {50, 0, 40, 40},    {50, 1, 40, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, TrackList_HeightZoomLadder(c.full, c.which, c.height))
            << c.full << " " << c.which << " " << c.height;
}

// A held button is drawn pressed while the pointer stays on it, and up again when it leaves.
TEST_F(HeaderGestures, AHeldButtonShowsPressedOnlyUnderThePointer)
{
    const RECT mute = Control(upper_, TLH_MUTE);
    ASSERT_FALSE(Empty(mute));
    const POINT on = Centre(mute);
    Mouse(WM_LBUTTONDOWN, on.x, on.y, MK_LBUTTON);
    EXPECT_TRUE(TrackList_IsButtonHeld(View(), upper_, TLH_MUTE));
    Mouse(WM_MOUSEMOVE, on.x, mute.bottom + 30, MK_LBUTTON);
    EXPECT_FALSE(TrackList_IsButtonHeld(View(), upper_, TLH_MUTE)) << "off the button";
    Mouse(WM_MOUSEMOVE, on.x, on.y, MK_LBUTTON);
    EXPECT_TRUE(TrackList_IsButtonHeld(View(), upper_, TLH_MUTE)) << "back on it";
    Mouse(WM_LBUTTONUP, on.x, on.y, 0);
    Flush();
    EXPECT_FALSE(TrackList_IsButtonHeld(View(), upper_, TLH_MUTE));
    EXPECT_TRUE(upper_->dwFlags & TRKF_MUTE);
}

// A right click opens the header's menu; a right drag opens none.
TEST_F(HeaderGestures, ARightDragOpensNoMenu)
{
    const RECT name = Control(upper_, TLH_NUMBER);
    const POINT p = Centre(name);
    Mouse(WM_RBUTTONDOWN, p.x, p.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, p.x, p.y, 0);
    Flush();
    EXPECT_EQ(1, s_MenusShown);
    Mouse(WM_RBUTTONDOWN, p.x, p.y, MK_RBUTTON);
    Mouse(WM_MOUSEMOVE, p.x + 30, p.y + 20, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, p.x + 30, p.y + 20, 0);
    Flush();
    EXPECT_EQ(1, s_MenusShown);
    EXPECT_EQ(nullptr, GetCapture());
}

// Into 3D the track's 2D shadow and glow go (one default key each is left); out of it the position
// boxes lie flat in the picture again.
TEST_F(HeaderGestures, SwitchingIntoAndOutOf3DConvertsTheTrackMotion)
{
    tTRACK* v = AddVideo(L"Picture");
    Paint();
    tTRACKMOTION& m = v->block.video.motion;
    ASSERT_TRUE(m.dwFlags & TRKMOTION_PRESENT);
    const int64_t s = 10000000;
    ASSERT_GE(TrackMotion_InsertKeyAt(&m, TRACKMOTION_SHADOW, 5 * s), 0);
    ASSERT_GE(TrackMotion_InsertKeyAt(&m, TRACKMOTION_GLOW, 3 * s), 0);
    m.dwFlags |= TRKMOTION_SHADOW | TRKMOTION_GLOW;
    auto keys = [&](int32_t list) { return m.apLists[list]->nCount; };
    auto box = [&](int32_t i) -> tBOUNDINGEDITBOX& { return TrackMotion_Keys(m.apLists[TRACKMOTION_POSITION])[i].box; };
    g_MotionDimensionDlgHook = [](int, int*) { return 1; };
    ASSERT_EQ(NK_S_OK, TrackList_CompositeModeCommand(View(), v, ID_COMPOSITE_3DSRCALPHA, 0));
    EXPECT_EQ(COMPOSITE_3DSRCALPHA, v->block.video.composite.nMode);
    EXPECT_FALSE(m.dwFlags & (TRKMOTION_SHADOW | TRKMOTION_GLOW));
    for (int32_t list : {TRACKMOTION_SHADOW, TRACKMOTION_GLOW}) {
        ASSERT_EQ(1, keys(list)) << list;
        EXPECT_EQ(0, TrackMotion_Keys(m.apLists[list])[0].nTime);
    }
    // A box turned out of the picture and moved in depth, as a 3D track may have it.
    box(0).rotation.x = 0.4;
    box(0).centre.z = 2.0;
    box(0).size.z = 3.0;
    ASSERT_EQ(NK_S_OK, TrackList_CompositeModeCommand(View(), v, ID_COMPOSITE_SRCALPHA, 0));
    EXPECT_EQ(COMPOSITE_SRCALPHA, v->block.video.composite.nMode);
    EXPECT_EQ(0.0, box(0).rotation.x);
    EXPECT_EQ(0.0, box(0).centre.z);
    EXPECT_DOUBLE_EQ(0.05, box(0).size.z) << "the depth of a 2D box";
    g_MotionDimensionDlgHook = nullptr;
}

// A keyframe lane's mode switch asks with the header's warnings: refused, nothing changes; agreed
// with "Don't show me this again" ticked, the 3D warning stays off (preference 10813) while the 2D
// one (10814) still asks; each switch converts the motion in one undo step.
TEST_F(HeaderGestures, ALaneSwitchInto3DAndBackAsksWithTheWarningsAndConvertsInOneStep)
{
    const uint32_t saved3D = g_Prefs.warnAboutDataLossWhenEntering3DMode;
    const uint32_t saved2D = g_Prefs.warnAboutDataLossWhenEntering2DMode;
    g_Prefs.warnAboutDataLossWhenEntering3DMode = g_Prefs.warnAboutDataLossWhenEntering2DMode = 1;
    tTRACK* v = AddVideo(L"Picture");
    Paint();
    tTRACKMOTION& m = v->block.video.motion;
    ASSERT_GE(TrackMotion_InsertKeyAt(&m, TRACKMOTION_GLOW, 3 * 10000000LL), 0);
    m.dwFlags |= TRKMOTION_GLOW;
    struct Answer {
        bool yes, dontAsk;
        int shown = 0;
        bool hadBox = false;
    } answer = {false, false};
    auto arm = [&](bool yes, bool dontAsk) {
        answer = {yes, dontAsk};
        return modaldrv::Arm([&answer](HWND dialog) {
            ++answer.shown;
            answer.hadBox = GetDlgItem(dialog, IDC_MD_DONTSHOW) != nullptr;
            if (answer.dontAsk)
                CheckDlgButton(dialog, IDC_MD_DONTSHOW, BST_CHECKED);
            PostMessageW(dialog, WM_COMMAND, answer.yes ? IDYES : IDNO, 0);
            return true;
        });
    };
    const uint32_t steps = UndoCount();
    // Index 0 is 3D Source Alpha, index 5 Source Alpha.
    UINT_PTR timer = arm(false, false);
    EXPECT_EQ(NK_S_FALSE, Track_SetCompositeMode(v, 0, 0, 0));
    modaldrv::Disarm(timer);
    EXPECT_EQ(1, answer.shown);
    EXPECT_TRUE(answer.hadBox);
    EXPECT_NE(COMPOSITE_3DSRCALPHA, v->block.video.composite.nMode);
    EXPECT_TRUE(m.dwFlags & TRKMOTION_GLOW) << "refused: the glow stays";
    EXPECT_EQ(steps, UndoCount());

    timer = arm(true, true);
    EXPECT_EQ(NK_S_OK, Track_SetCompositeMode(v, 0, 0, 0));
    modaldrv::Disarm(timer);
    EXPECT_EQ(1, answer.shown);
    EXPECT_EQ(0u, g_Prefs.warnAboutDataLossWhenEntering3DMode) << "not to be asked again";
    EXPECT_EQ(COMPOSITE_3DSRCALPHA, v->block.video.composite.nMode);
    EXPECT_FALSE(m.dwFlags & TRKMOTION_GLOW);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_TRACKOVERLAYTYPE, TopKind());

    tBOUNDINGEDITBOX& box = TrackMotion_Keys(m.apLists[TRACKMOTION_POSITION])[0].box;
    box.rotation.y = 0.3;
    box.centre.z = 1.5;
    timer = arm(true, false);
    EXPECT_EQ(NK_S_OK, Track_SetCompositeMode(v, 0, 5, 0));
    modaldrv::Disarm(timer);
    EXPECT_EQ(1, answer.shown) << "the 2D warning still asks";
    EXPECT_EQ(1u, g_Prefs.warnAboutDataLossWhenEntering2DMode);
    EXPECT_EQ(COMPOSITE_SRCALPHA, v->block.video.composite.nMode);
    EXPECT_EQ(0.0, TrackMotion_Keys(m.apLists[TRACKMOTION_POSITION])[0].box.rotation.y);
    EXPECT_EQ(0.0, TrackMotion_Keys(m.apLists[TRACKMOTION_POSITION])[0].box.centre.z);
    EXPECT_EQ(steps + 2, UndoCount());

    // Into 3D again: glow on once more, and this time nobody asks.
    m.dwFlags |= TRKMOTION_GLOW;
    timer = arm(false, false);
    EXPECT_EQ(NK_S_OK, Track_SetCompositeMode(v, 0, 0, 0));
    modaldrv::Disarm(timer);
    EXPECT_EQ(0, answer.shown);
    EXPECT_FALSE(m.dwFlags & TRKMOTION_GLOW);
    g_Prefs.warnAboutDataLossWhenEntering3DMode = saved3D;
    g_Prefs.warnAboutDataLossWhenEntering2DMode = saved2D;
}

// The record meter of an armed track shows what its input gives, drawn at the poll and kept for
// the header's paint; tracks not armed get none, and a writer holding the project skips the poll.
NKRESULT HalfAndOver(tTRACK*, int64_t, float* levels, float* peaks)
{
    levels[0] = 0.5f;
    levels[1] = 1.2f;
    peaks[0] = peaks[1] = 0;
    return NK_S_OK;
}

TEST_F(HeaderGestures, AnArmedTracksMeterShowsItsInput)
{
    upper_->dwFlags |= TRKF_ARMED;
    Paint();
    const RECT meter = Control(upper_, TLH_METER);
    ASSERT_GT(meter.right - meter.left, 20) << "an armed header shows its meter";
    EXPECT_TRUE(Empty(Control(lower_, TLH_METER)));
    TrackList_SetInputLevelSource(HalfAndOver);
    EXPECT_EQ(1, TrackList_UpdateInputMeters(View(), 0)) << "the armed track only";
    {
        // An edit on another thread holds the project.
        HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr), done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread writer([&] {
            CProjectLock lock(project_, 1);
            SetEvent(held);
            WaitForSingleObject(done, 20000);
        });
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(held, 20000));
        EXPECT_EQ(0, TrackList_UpdateInputMeters(View(), 0));
        SetEvent(done);
        writer.join();
        CloseHandle(held);
        CloseHandle(done);
    }
    // Nor while a many-step undo puts records back.
    g_AppFlags |= UNDOAPP_MANYSTEP;
    EXPECT_EQ(0, TrackList_UpdateInputMeters(View(), 0));
    g_AppFlags &= ~UNDOAPP_MANYSTEP;
    TrackList_SetInputLevelSource(nullptr);
    // The header's paint shows the levels the poll gave: the left bar green near its start and
    // yellow near -6 dB, the right bar's clip light lit.
    frametest::ViewPicture picture(View());
    picture.Paint();
    const int top = meter.top + 2, bottom = meter.bottom - 2;
    EXPECT_EQ(RGB(40, 200, 60), picture.At(meter.left + 2, top));
    EXPECT_EQ(RGB(255, 0, 0), picture.At(meter.right - 2, bottom));
    EXPECT_EQ(RGB(70, 0, 0), picture.At(meter.right - 2, top)) << "the left never went over";
    TrackList_ResetInputMeters(View());
    picture.Paint();
    EXPECT_EQ(RGB(24, 24, 24), picture.At(meter.left + 2, top)) << "reset: empty";
    upper_->dwFlags &= ~TRKF_ARMED;
}

} // namespace
