// The Event Pan/Crop window for real, as a tool window of a real frame: opened by the menu command
// on the selected event, its box dragged in the workspace with the mouse, values typed into its
// fields, its menu commands run; every edit changes the rendered frame, is one undo step, and undo
// and redo give back the frames and keys. With TOVIN_PANCROP_SHOT set to a path, a picture of the
// window is written there.
#include "../frame/frame_fixture.h"
#include "../window_shot.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../media/media_fixtures.h"
#include "../media/video_fixtures.h"
#include "include/take.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/pancrop.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "motion/motion.h"
#include "motion/pancrop_wnd.h"
#include "motion/track_motion_wnd.h"
#include "model/track_motion.h"
#include "editing/timeline_edits.h"
#include "editing/tools.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/command_ids.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "video/frame_cache.h"
#include "video/video_engine.h"

namespace {

constexpr int32_t kW = 128, kH = 72;
constexpr int64_t kSecond = 10000000;
constexpr double kPi = 3.14159265358979323846;

class PanCropWindowTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        Pump();
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        while (project_->pTracks && project_->pTracks->nCount)
            Track_Remove(project_, *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, 0)), 1);
        Project_DestroyRemovedTracks(project_);
        previous_ = App_SetCurrentProject(project_);
        tVIDEOFORMATDESC timing;
        VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
        SIZE size = {kW, kH};
        ASSERT_EQ(NK_S_OK, VideoCtx_SetFormat(project_, 0, 28, &timing, &size, 25.0));
        fixtures::AviSpec clip;
        clip.width = kW;
        clip.height = kH;
        clip.frames = 60;
        const std::wstring path = dir_.Path(L"clip.avi");
        fixtures::WriteAvi(path, clip);
        ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &media_, 0, nullptr)));
        ASSERT_EQ(NK_S_OK, Track_Create(&track_, project_, TRACKTYPE_VIDEO, -1, L"Pictures"));
        first_ = AddClip(0, 2 * kSecond, L"First");
        second_ = AddClip(2 * kSecond, 2 * kSecond, L"Second");
        Project_UpdateLength(project_, 1, 0);
        Project_SetModified(project_, 0);
        App_FlushChangesForced();
        Pump();
    }

    void TearDown() override
    {
        Pump();
        if (HWND main = PanCropWnd_GetMain())
            frametest::WriteWindowShot(GetAncestor(main, GA_ROOT), "TOVIN_PANCROP_SHOT");
        PanCropWnd_Close();
        TrackMotionWnd_Close();
        Pump();
        App_SetCurrentProject(previous_);
        App_FlushChangesForced();
        Pump();
        Project_Destroy(project_);
        FrameTest::TearDown();
    }

    tEVENT* AddClip(int64_t start, int64_t length, const wchar_t* name)
    {
        tEVENT* e = nullptr;
        EXPECT_EQ(NK_S_OK, Event_Create(&e, project_, track_, track_->nType, start, name, length));
        if (!e)
            return nullptr;
        e->nLength = length;
        tTAKE source = {};
        source.nOffset = start;
        source.nLength = length;
        EXPECT_EQ(NK_S_OK, Event_AddTake(project_, e, media_, &source, 0, 1, 1));
        EXPECT_EQ(NK_S_OK, Track_BuildSegments(track_, 1));
        return e;
    }

    // The menu command on the one selected event, as Tools > Video sends it.
    void OpenFromMenu(tEVENT* e)
    {
        Select(e);
        SendMessageW(frame_, WM_COMMAND, ID_TOOLS_VIDEO_VIDEO_EVENT_PAN_CROP, 0);
        ASSERT_TRUE(PumpUntil([&] { return PanCropWnd_GetTarget() == e; }));
        RECT c;
        ASSERT_TRUE(PumpUntil([&] { return GetClientRect(Ws(), &c) && c.right > 100 && c.bottom > 100; }));
        UpdateWindow(Ws());
        Pump();
    }

    // The event alone selected in the main timeline.
    static void Select(tEVENT* e)
    {
        ASSERT_NE(nullptr, g_MainTrackView);
        TrackView_DeselectAllEvents(g_MainTrackView);
        TrackView_SelectEvent(g_MainTrackView, e);
        TrackView_CommitEventSelection(g_MainTrackView);
    }

    HWND Ws() { return PanCropWnd_GetWorkspace(); }

    // A source point (display units) in the workspace.
    POINT At(double x, double y)
    {
        tPANCROPVIEW v = {};
        EXPECT_EQ(1, PanCropWs_GetView(&v));
        return {static_cast<LONG>(std::lround(v.originX + v.scaleY * x)),
                static_cast<LONG>(std::lround(v.originY + v.scaleY * y))};
    }
    double Zoom()
    {
        tPANCROPVIEW v = {};
        EXPECT_EQ(1, PanCropWs_GetView(&v));
        return v.scaleY;
    }

    // A drag with the left button, in steps, as the mouse delivers it.
    void DragBy(POINT from, int dx, int dy, int steps = 4)
    {
        SendMessageW(Ws(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        for (int i = 1; i <= steps; ++i)
            SendMessageW(Ws(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x + dx * i / steps, from.y + dy * i / steps));
        SendMessageW(Ws(), WM_LBUTTONUP, 0, MAKELPARAM(from.x + dx, from.y + dy));
        Pump();
    }

    // The position key the event shows at its start.
    tPANCROPKEY Key(tEVENT* e)
    {
        tPANCROPKEY k;
        tPANCROP* r = Event_GetPanCrop(e, 1);
        PanCropKey_Init(&k, kW, kH, 0);
        if (r) {
            EXPECT_TRUE(NK_SUCCEEDED(PanCrop_EvaluateKeyAt(&k, r, 0, nullptr, nullptr)));
        }
        return k;
    }

    std::vector<uint8_t> Frame(int64_t n)
    {
        BITMAPINFOHEADER* dib = nullptr;
        void* bits = nullptr;
        tFRAMECACHEENTRY* entry = nullptr;
        uint32_t error = 0;
        std::vector<uint8_t> out;
        if (VideoEngine_RenderProjectFrame(project_, n, 0, &dib, &bits, nullptr, &entry, &error, 0, nullptr, 0, 0, -1) !=
            NK_S_OK)
            return out;
        const uint8_t* p = static_cast<const uint8_t*>(bits);
        out.assign(p, p + static_cast<size_t>(dib->biWidth) * std::abs(dib->biHeight) * (dib->biBitCount / 8));
        VideoEngine_ReleaseProjectFrame(project_, 0, entry);
        return out;
    }

    uint32_t UndoCount() { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))); }
    void Command(UINT id)
    {
        SendMessageW(frame_, WM_COMMAND, id, 0);
        App_FlushChangesForced();
        Pump();
    }
    void Type(int field, const wchar_t* text)
    {
        HWND f = PanCropWnd_GetField(field);
        ASSERT_NE(nullptr, f);
        SetFocus(f);
        SetWindowTextW(f, text);
        SendMessageW(f, WM_KEYDOWN, VK_RETURN, 1);
        SendMessageW(f, WM_KEYUP, VK_RETURN, 0xC0000001);
        Pump();
    }
    std::wstring FieldText(int field)
    {
        wchar_t text[64] = L"";
        GetWindowTextW(PanCropWnd_GetField(field), text, 64);
        return text;
    }

    fixtures::TempDir dir_;
    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
    tMEDIA* media_ = nullptr;
    tTRACK* track_ = nullptr;
    tEVENT* first_ = nullptr;
    tEVENT* second_ = nullptr;
};

TEST_F(PanCropWindowTest, TheMenuCommandOpensTheWindowOnTheSelectedEventAndRetargetsIt)
{
    OpenFromMenu(first_);
    HWND main = PanCropWnd_GetMain();
    ASSERT_NE(nullptr, main);
    wchar_t cls[64] = L"";
    GetClassNameW(Ws(), cls, 64);
    EXPECT_STREQ(L"Tovin.Class.EventPanCrop.Workspace", cls);
    // The fields show the full-frame key of a new record.
    const wchar_t* want[] = {L"128.0", L"72.0", L"64.0", L"36.0", L"0.0"};
    for (int i = 0; i < PCFIELD_COUNT; ++i)
        EXPECT_EQ(want[i], FieldText(i)) << i;
    // The box's handles are where the key says.
    EXPECT_EQ(PCHIT_CORNER0, PanCropWs_HitTest(At(0, 0).x, At(0, 0).y));
    EXPECT_EQ(PCHIT_CORNER0 + 2, PanCropWs_HitTest(At(kW, kH).x, At(kW, kH).y));
    EXPECT_EQ(PCHIT_ROTCENTRE, PanCropWs_HitTest(At(kW / 2, kH / 2).x, At(kW / 2, kH / 2).y));
    EXPECT_EQ(PCHIT_EDGE0 + 1, PanCropWs_HitTest(At(kW, kH / 2).x, At(kW, kH / 2).y));
    EXPECT_EQ(PCHIT_MOVE, PanCropWs_HitTest(At(kW / 4, kH / 4).x, At(kW / 4, kH / 4).y));
    EXPECT_EQ(PCHIT_ROTATE, PanCropWs_HitTest(At(kW / 2, -8).x, At(kW / 2, -8).y));
    EXPECT_EQ(PCHIT_PAN, PanCropWs_HitTest(At(-kW, -kH).x, At(-kW, -kH).y));
    // The same command on the other event shows it in the same window.
    OpenFromMenu(second_);
    EXPECT_EQ(main, PanCropWnd_GetMain());
}

TEST_F(PanCropWindowTest, TheEventsPanCropButtonOpensTheWindowOnIt)
{
    ASSERT_NE(nullptr, g_MainTrackView);
    track_->nHeight = 120;
    App_FlushChangesForced();
    TrackView_InvalidateParts(g_MainTrackView, 0);
    UpdateWindow(g_MainTrackView->hwnd);
    Pump();
    const tTVEVENTDISPLAY* d = Event_GetViewDisplay(first_);
    ASSERT_NE(nullptr, d);
    ASSERT_TRUE(d->flags & TVED_PANBUTTON) << "a tall event shows the pan/crop button above the effects one";
    const POINT c = d->buttons[1];
    EXPECT_EQ(d->buttons[0].x, c.x);
    EXPECT_LT(c.y, d->buttons[0].y);
    HWND view = g_MainTrackView->hwnd;
    POINT screen = c;
    ClientToScreen(view, &screen);
    SendMessageW(view, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    EXPECT_TRUE(PumpUntil([&] { return PanCropWnd_GetTarget() == first_; }));
    EXPECT_FALSE(first_->dwFlags & EVF_SELECTED) << "the press only opened the window";
}

TEST_F(PanCropWindowTest, EachDragIsOneUndoStepThatChangesTheFrame)
{
    OpenFromMenu(first_);
    const double z = Zoom();
    struct Case {
        const char* what;
        POINT from;
        int dx, dy;
        std::function<void(const tPANCROPKEY&)> check;
    };
    const Case cases[] = {
        {"a move of the box", At(kW / 4, kH / 4), 24, 12,
         [&](const tPANCROPKEY& k) {
             EXPECT_NEAR(kW / 2 + 24 / z, k.dCentreX, 1e-6);
             EXPECT_NEAR(kH / 2 + 12 / z, k.dCentreY, 1e-6);
             EXPECT_DOUBLE_EQ(k.dCentreX, k.dRotCentreX);
             EXPECT_DOUBLE_EQ(kW, k.dWidth);
         }},
        {"the right edge about the centre, the aspect kept", At(kW, kH / 2), -20, 0,
         [&](const tPANCROPKEY& k) {
             EXPECT_NEAR(kW - 40 / z, k.dWidth, 1e-6);
             EXPECT_NEAR((kW - 40 / z) * kH / kW, k.dHeight, 1e-6);
             EXPECT_DOUBLE_EQ(kW / 2.0, k.dCentreX);
         }},
        {"a quarter turn", At(kW / 2, -8), 0, 0,   // moved round below
         [&](const tPANCROPKEY& k) { EXPECT_NEAR(kPi / 2, k.dAngle, 0.02); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = Frame(10);
        const tPANCROPKEY old = Key(first_);
        const uint32_t steps = UndoCount();
        if (c.dx || c.dy) {
            DragBy(c.from, c.dx, c.dy);
        } else {
            // Round the rotation centre from straight above to straight right.
            const POINT rc = At(kW / 2, kH / 2);
            const int r = rc.y - c.from.y;
            SendMessageW(Ws(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.from.x, c.from.y));
            for (int i = 1; i <= 8; ++i) {
                const double a = -kPi / 2 + kPi / 2 * i / 8;
                SendMessageW(Ws(), WM_MOUSEMOVE, MK_LBUTTON,
                             MAKELPARAM(rc.x + std::lround(r * std::cos(a)), rc.y + std::lround(r * std::sin(a))));
            }
            SendMessageW(Ws(), WM_LBUTTONUP, 0, MAKELPARAM(rc.x + r, rc.y));
            Pump();
        }
        EXPECT_EQ(steps + 1, UndoCount()) << "one step";
        c.check(Key(first_));
        const auto after = Frame(10);
        ASSERT_FALSE(after.empty());
        EXPECT_NE(before, after) << "the frame shows the edit";
        Command(ID_EDIT_UNDO);
        EXPECT_EQ(before, Frame(10)) << "undo";
        EXPECT_DOUBLE_EQ(old.dWidth, Key(first_).dWidth);
        EXPECT_DOUBLE_EQ(old.dCentreX, Key(first_).dCentreX);
        EXPECT_DOUBLE_EQ(old.dAngle, Key(first_).dAngle);
        Command(ID_EDIT_REDO);
        EXPECT_EQ(after, Frame(10)) << "redo";
        c.check(Key(first_));
        Command(ID_EDIT_UNDO);
        EXPECT_EQ(PanCropWnd_GetTarget(), Track_GetEvent(track_, 0)) << "the window follows the event made anew";
        first_ = Track_GetEvent(track_, 0);
        second_ = Track_GetEvent(track_, 1);
    }
}

TEST_F(PanCropWindowTest, PanningTheViewChangesNoKeyAndXKeepsAMoveHorizontal)
{
    OpenFromMenu(first_);
    tPANCROP* r = Event_GetPanCrop(first_, 0);
    ASSERT_NE(nullptr, r);
    const double ox = r->dOffsetX;
    const auto frame = Frame(10);
    DragBy(At(-kW, -kH), 30, 0);
    EXPECT_NE(ox, Event_GetPanCrop(first_, 0)->dOffsetX) << "the view moved";
    EXPECT_EQ(frame, Frame(10)) << "the picture did not";
    // X: only across.
    SendMessageW(Ws(), WM_KEYDOWN, 'X', 1);
    EXPECT_EQ(PCMOVE_XONLY, PanCropWnd_GetMoveConstraint());
    DragBy(At(kW / 4, kH / 4), 20, 20);
    const tPANCROPKEY k = Key(first_);
    EXPECT_GT(k.dCentreX, kW / 2.0);
    EXPECT_DOUBLE_EQ(kH / 2.0, k.dCentreY);
    SendMessageW(Ws(), WM_KEYDOWN, 'X', 1);
    EXPECT_EQ(PCMOVE_FREE, PanCropWnd_GetMoveConstraint());
}

TEST_F(PanCropWindowTest, TypedValuesAreOneStepEachAndBadTextChangesNothing)
{
    OpenFromMenu(first_);
    const uint32_t steps = UndoCount();
    Type(0, L"64");
    EXPECT_DOUBLE_EQ(64, Key(first_).dWidth);
    EXPECT_EQ(L"64.0", FieldText(0));
    Type(4, L"90");
    EXPECT_NEAR(kPi / 2, Key(first_).dAngle, 1e-9);
    EXPECT_EQ(steps + 2, UndoCount());
    for (const wchar_t* bad : {L"abc", L"12x", L"", L"0", L"1e9"}) {
        Type(0, bad);
        EXPECT_DOUBLE_EQ(64, Key(first_).dWidth) << bad;
        EXPECT_EQ(L"64.0", FieldText(0)) << "the field shows the key again";
    }
    EXPECT_EQ(steps + 2, UndoCount());
    Command(ID_EDIT_UNDO);
    EXPECT_DOUBLE_EQ(0, Key(Track_GetEvent(track_, 0)).dAngle);
}

TEST_F(PanCropWindowTest, MenuCommandsFlipMatchAndRestoreTheBox)
{
    OpenFromMenu(first_);
    HWND main = PanCropWnd_GetMain();
    const auto plain = Frame(10);
    SendMessageW(main, WM_COMMAND, PCCMD_FLIPH, 0);
    EXPECT_DOUBLE_EQ(-kW, Key(first_).dWidth);
    EXPECT_NE(plain, Frame(10));
    SendMessageW(main, WM_COMMAND, PCCMD_FLIPH, 0);
    EXPECT_DOUBLE_EQ(kW, Key(first_).dWidth);
    // A square source aspect on a 16:9 source: the largest centred square.
    SendMessageW(main, WM_COMMAND, PCCMD_MATCHSOURCE, 0);
    EXPECT_DOUBLE_EQ(kW, Key(first_).dWidth) << "already the source's aspect: nothing";
    Type(0, L"100");
    SendMessageW(main, WM_COMMAND, PCCMD_MATCHSOURCE, 0);
    EXPECT_NEAR(100, Key(first_).dWidth, 1e-9);
    EXPECT_NEAR(100.0 * kH / kW, Key(first_).dHeight, 1e-9);
    SendMessageW(main, WM_COMMAND, PCCMD_RESTORE, 0);
    const tPANCROPKEY restored = Key(first_);
    EXPECT_TRUE(PanCropKey_IsDefault(&restored, kW, kH));
    EXPECT_EQ(plain, Frame(10));
}

TEST_F(PanCropWindowTest, TheWindowClosesWhenItsEventGoes)
{
    OpenFromMenu(first_);
    HWND main = PanCropWnd_GetMain();
    Select(first_);
    TrackView_DeleteSelectedEvents(g_MainTrackView);
    App_FlushChangesForced();
    ASSERT_EQ(1, Track_GetEventCount(track_));
    InvalidateRect(Ws(), nullptr, FALSE);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(main) && !PanCropWnd_GetMain(); }));
}

// The Track Motion window on the same project: the track's own motion at the timeline's cursor.
class TrackMotionWindowTest : public PanCropWindowTest {
protected:
    void Open()
    {
        // What the track header's motion button does.
        ASSERT_EQ(NK_S_OK, TrackMotionWnd_Show(2, track_, -1, nullptr));
        RECT c;
        ASSERT_TRUE(PumpUntil([&] {
            return TrackMotionWnd_GetWorkspace() && GetClientRect(TrackMotionWnd_GetWorkspace(), &c) && c.right > 100;
        }));
        Pump();
    }
    HWND Ws() { return TrackMotionWnd_GetWorkspace(); }
    tBOUNDINGEDITBOX Box()
    {
        tBOUNDINGEDITBOX b;
        TrackMotion_GetBoxAt(&b, &track_->block.video.motion, 0, TRACKMOTION_POSITION, 0, 0, 0);
        return b;
    }
    // Workspace pixels per half frame height.
    double Scale() { return TrackMotionWs_ToWorkspace(1, 0).x - TrackMotionWs_ToWorkspace(0, 0).x; }
    void DragFromTo(POINT from, POINT to)
    {
        SendMessageW(Ws(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        for (int i = 1; i <= 4; ++i)
            SendMessageW(Ws(), WM_MOUSEMOVE, MK_LBUTTON,
                         MAKELPARAM(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
        SendMessageW(Ws(), WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
        Pump();
    }
};

TEST_F(TrackMotionWindowTest, EachDragAndTypedValueIsOneUndoStepThatChangesTheFrame)
{
    Open();
    ASSERT_EQ(track_, TrackMotionWnd_GetTarget());
    const double a = double(kW) / kH, s = Scale();
    ASSERT_GT(s, 10);
    EXPECT_EQ(TMHIT_CORNER + 2, TrackMotionWs_HitTest(TrackMotionWs_ToWorkspace(a, -1).x, TrackMotionWs_ToWorkspace(a, -1).y));
    EXPECT_EQ(TMHIT_MOVE, TrackMotionWs_HitTest(TrackMotionWs_ToWorkspace(0.3, 0.3).x, TrackMotionWs_ToWorkspace(0.3, 0.3).y));
    EXPECT_EQ(TMHIT_ROTATE, TrackMotionWs_HitTest(TrackMotionWs_ToWorkspace(0, 1.1).x, TrackMotionWs_ToWorkspace(0, 1.1).y));
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::function<void(const tBOUNDINGEDITBOX&)> check;
    };
    const Case cases[] = {
        {"a move",
         [&] {
             const POINT from = TrackMotionWs_ToWorkspace(0.3, 0.3);
             DragFromTo(from, {from.x + 40, from.y - 20});
         },
         [&](const tBOUNDINGEDITBOX& b) {
             EXPECT_NEAR(40 / s, b.centre.x, 0.01);
             EXPECT_NEAR(20 / s, b.centre.y, 0.01);
             EXPECT_NEAR(a, b.size.x, 1e-9);
         }},
        {"a corner halfway in",
         [&] { DragFromTo(TrackMotionWs_ToWorkspace(a, -1), TrackMotionWs_ToWorkspace(a / 2, -0.5)); },
         [&](const tBOUNDINGEDITBOX& b) {
             EXPECT_NEAR(a / 2, b.size.x, 1.0 / s);
             EXPECT_NEAR(0.5, b.size.y, 1.0 / s);
             EXPECT_DOUBLE_EQ(0, b.centre.x);
         }},
        {"a quarter turn in the ring",
         [&] {
             // From straight above the centre, just over the top edge, round to its left.
             const POINT c = TrackMotionWs_ToWorkspace(0, 0), from = TrackMotionWs_ToWorkspace(0, 1.15);
             const int r = c.y - from.y;
             SendMessageW(Ws(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
             for (int i = 1; i <= 8; ++i) {
                 const double t = kPi / 2 + kPi / 2 * i / 8;
                 SendMessageW(Ws(), WM_MOUSEMOVE, MK_LBUTTON,
                              MAKELPARAM(c.x + std::lround(r * std::cos(t)), c.y - std::lround(r * std::sin(t))));
             }
             SendMessageW(Ws(), WM_LBUTTONUP, 0, MAKELPARAM(c.x - r, c.y));
             Pump();
         },
         [&](const tBOUNDINGEDITBOX& b) { EXPECT_NEAR(kPi / 2, b.rotation.z, 1e-9); }},
        {"a typed width",
         [&] {
             HWND f = TrackMotionWnd_GetField(2);
             SetFocus(f);
             SetWindowTextW(f, L"64");
             SendMessageW(f, WM_KEYDOWN, VK_RETURN, 1);
             Pump();
         },
         [&](const tBOUNDINGEDITBOX& b) { EXPECT_NEAR(64.0 / kH, b.size.x, 1e-9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = Frame(10);
        const tBOUNDINGEDITBOX old = Box();
        const uint32_t steps = UndoCount();
        c.edit();
        EXPECT_EQ(steps + 1, UndoCount()) << "one step";
        c.check(Box());
        const auto after = Frame(10);
        ASSERT_FALSE(after.empty());
        EXPECT_NE(before, after) << "the frame shows the edit";
        Command(ID_EDIT_UNDO);
        track_ = *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, 0));
        EXPECT_EQ(before, Frame(10)) << "undo";
        EXPECT_DOUBLE_EQ(old.centre.x, Box().centre.x);
        EXPECT_DOUBLE_EQ(old.size.x, Box().size.x);
        EXPECT_DOUBLE_EQ(old.rotation.z, Box().rotation.z);
        Command(ID_EDIT_REDO);
        track_ = *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, 0));
        EXPECT_EQ(after, Frame(10)) << "redo";
        c.check(Box());
        Command(ID_EDIT_UNDO);
        track_ = *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, 0));
        EXPECT_EQ(track_, TrackMotionWnd_GetTarget()) << "the window follows the track made anew";
    }
    // Text that is no number, or a width below a pixel, changes nothing.
    const uint32_t steps = UndoCount();
    for (const wchar_t* bad : {L"wide", L"0", L"-3"}) {
        HWND f = TrackMotionWnd_GetField(2);
        SetWindowTextW(f, bad);
        SendMessageW(f, WM_KEYDOWN, VK_RETURN, 1);
        Pump();
    }
    EXPECT_EQ(steps, UndoCount());
    EXPECT_NEAR(a, Box().size.x, 1e-9);
}

} // namespace
