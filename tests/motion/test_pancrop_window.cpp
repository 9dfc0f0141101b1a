// The Event Pan/Crop window for real, as a tool window of a real frame: opened by the menu command
// on the selected event, its box dragged in the workspace with the mouse, values typed into its
// property list, its menu commands run; every edit changes the rendered frame, is one undo step, and undo
// and redo give back the frames and keys. With TOVIN_PANCROP_SHOT set to a path, a picture of the
// window is written there.
#include "../frame/frame_fixture.h"
#include "../framework/popup_driver.h"
#include "../window_shot.h"

#include <cmath>
#include <commctrl.h>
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
#include "model/keyframe_lanes.h"
#include "model/mask_shape.h"
#include "model/model_util.h"
#include "model/pancrop.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "framework/itemlist.h"
#include "framework/keymap.h"
#include "framework/mem.h"
#include "framework/nkapp.h"
#include "framework/number_popup.h"
#include "framework/value_cells.h"
#include "framework/value_popup.h"
#include "include/prefs.h"
#include "motion/motion.h"
#include "motion/pancrop_wnd.h"
#include "motion/track_motion_wnd.h"
#include "motion/motion_keys.h"
#include "motion/model_view.h"
#include "nkmetric.h"
#include "tracks/keyframes/keyframe_strip.h"
#include "model/track_motion.h"
#include "editing/timeline_edits.h"
#include "editing/tools.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "tracks/composite_modes.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/command_ids.h"
#include "shell/app.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "shell/mainframe.h"
#include "video/frame_cache.h"
#include "video/video_engine.h"

namespace {

// The clip and the output frame share this size, and many expected numbers below follow from it:
// the full-frame key is 128 x 72 centred at 64, 36, and a key's sides stop at eight times the
// frame, 1024 and 576. Changing either value means working out those literals again.
constexpr int32_t kW = 128, kH = 72;
// What saving under a built-in preset's name and deleting a built-in preset are expected to
// return.
constexpr NKRESULT kAccessDeniedForTest = static_cast<NKRESULT>(0x80070005);
// Times are counted in units of 100 ns. At the 25 frames per second set up below a frame lasts
// 400000 units, so Frame(10) shows the event at 0.4 s and Frame(25) is the first frame at 1 s.
constexpr int64_t kSecond = 10000000;
constexpr double kPi = 3.14159265358979323846;

// Each test starts from a project with one video track holding two events side by side, First from
// 0 to 2 s and Second from 2 s to 4 s, both cut from one clip. Undo and redo can put new event
// objects in the track, so first_ and second_ have to be fetched again with Track_GetEvent before
// they are used after one.
class PanCropWindowTest : public FrameTest {
protected:
    void SetUp() override
    {
        // The base fixture makes frame_, so it has to run before anything here that shows the
        // frame, sends it messages or gives it a project.
        FrameTest::SetUp();
        // The property lists are the framework's, as start-up makes it.
        ASSERT_EQ(NK_S_OK, App_CreateFrameworkApp(GetModuleHandleW(nullptr)));
        // Shown without being activated, so a running test does not take the focus from whatever
        // the user is working in.
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        Pump();
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        // A new project may come with tracks of its own. The first one is removed until the count
        // is zero, which relies on Track_Remove taking the track out of pTracks; the removed
        // tracks are then destroyed together. The tests depend on this when they take the video
        // track as item 0 of the list.
        while (project_->pTracks && project_->pTracks->nCount)
            Track_Remove(project_, *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, 0)), 1);
        Project_DestroyRemovedTracks(project_);
        // The project that was current is kept here because TearDown has to make it current again
        // before this one is destroyed.
        previous_ = App_SetCurrentProject(project_);
        tVIDEOFORMATDESC timing;
        // The last argument is the pixel aspect. With square pixels a source pixel, a display unit
        // and an output pixel coincide, which is why At and Src land on the same spot in this
        // project and why drags can be checked with a single zoom factor.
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
        // The length is brought up to date after both events exist, then the project is marked
        // unmodified and the pending changes are delivered. The test body therefore starts with
        // the setup's updates already behind it and not mixed into its first edit.
        Project_UpdateLength(project_, 1, 0);
        Project_SetModified(project_, 0);
        App_FlushChangesForced();
        Pump();
    }

    void TearDown() override
    {
        // The order matters. The picture needs the window still open; both tool windows have to be
        // closed while the event and track they show exist; and the previous project has to be
        // current again before Project_Destroy frees this one. The base fixture, which owns the
        // frame, goes last.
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

    // The take's source offset is the event's own start, so First plays the clip from its
    // beginning and Second from 2 s into it. The length is set on the event as well as on the
    // take, and the segments are rebuilt last, once both are in place. A failed creation is
    // recorded as a test failure and gives null.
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
        // The command works on the selection, so the event is selected first. Opening is waited
        // for in two stages: the window has to name the event as its target, and its workspace has
        // to have been laid out to more than 100 pixels each way. It is then painted before any
        // test measures or clicks in it.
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
        // Deselecting first makes the event the whole selection whatever was selected before, and
        // the commit comes last, when the new selection is complete.
        ASSERT_NE(nullptr, g_MainTrackView);
        TrackView_DeselectAllEvents(g_MainTrackView);
        TrackView_SelectEvent(g_MainTrackView, e);
        TrackView_CommitEventSelection(g_MainTrackView);
    }

    // Not virtual. The helpers of this class, DragBy among them, keep using the Pan/Crop workspace
    // even in a derived fixture that declares its own Ws, which is why the Track Motion tests drag
    // with DragFromTo.
    HWND Ws() { return PanCropWnd_GetWorkspace(); }

    // A source point (display units) in the workspace.
    POINT At(double x, double y)
    {
        // Both axes use scaleY, because display units are square on the screen whatever the
        // source's pixel aspect. With the origin at 10, 20 and a scale of 2, the point 32, 18
        // comes out at 74, 56. The result is rounded to whole pixels, so a click can miss the
        // exact point by up to half a workspace pixel.
        tPANCROPVIEW v = {};
        EXPECT_EQ(1, PanCropWs_GetView(&v));
        return {static_cast<LONG>(std::lround(v.originX + v.scaleY * x)),
                static_cast<LONG>(std::lround(v.originY + v.scaleY * y))};
    }
    double Zoom()
    {
        // Workspace pixels per source pixel. Tests divide a mouse distance by it to get the
        // expected change of a key: at a zoom of 2, a drag of 24 pixels is 12 source pixels.
        tPANCROPVIEW v = {};
        EXPECT_EQ(1, PanCropWs_GetView(&v));
        return v.scaleY;
    }

    // A drag with the left button, in steps, as the mouse delivers it.
    void DragBy(POINT from, int dx, int dy, int steps = 4)
    {
        // The distance is split with integer division, so 24 pixels in four steps go 6, 12, 18,
        // 24, and the release lands on the full distance whatever the rounding on the way. The
        // messages are sent, not posted, so the edit has been handled before the pump at the end.
        SendMessageW(Ws(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        for (int i = 1; i <= steps; ++i)
            SendMessageW(Ws(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x + dx * i / steps, from.y + dy * i / steps));
        SendMessageW(Ws(), WM_LBUTTONUP, 0, MAKELPARAM(from.x + dx, from.y + dy));
        Pump();
    }

    // The position key the event shows at its start.
    tPANCROPKEY Key(tEVENT* e)
    {
        // The key is first filled with the full-frame values, so an event without a pan/crop
        // record reads as the default one. Otherwise the record is evaluated at time 0, whatever
        // the window's cursor shows; tests that edit a later key have to read the key list itself.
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
        // Gives a copy of the rendered pixels, so that a frame from before an edit can be compared
        // with one from after it. The copy is made before the cache entry is released, since the
        // bits belong to that entry. A failed render gives an empty vector, and two of those would
        // compare equal, hence the checks for emptiness in the tests.
        BITMAPINFOHEADER* dib = nullptr;
        void* bits = nullptr;
        tFRAMECACHEENTRY* entry = nullptr;
        uint32_t error = 0;
        std::vector<uint8_t> out;
        if (VideoEngine_RenderProjectFrame(project_, n, 0, &dib, &bits, nullptr, &entry, &error, 0, nullptr, 0, 0, -1) !=
            NK_S_OK)
            return out;
        const uint8_t* p = static_cast<const uint8_t*>(bits);
        // A bitmap whose rows run from top to bottom has a negative height, so the absolute value
        // is what counts the rows. A 128 x 72 frame at 32 bits per pixel is 36864 bytes.
        out.assign(p, p + static_cast<size_t>(dib->biWidth) * std::abs(dib->biHeight) * (dib->biBitCount / 8));
        VideoEngine_ReleaseProjectFrame(project_, 0, entry);
        return out;
    }

    // Undoing takes a record off this count and redoing puts it back. After an edit, an undo and
    // another edit the count is therefore one above the start, not two.
    uint32_t UndoCount() { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))); }
    void Command(UINT id)
    {
        // Menu commands go through the frame, as the Edit menu sends them. The forced flush
        // delivers the resulting changes at once, so that windows and lists have caught up when
        // the helper returns.
        SendMessageW(frame_, WM_COMMAND, id, 0);
        App_FlushChangesForced();
        Pump();
    }
    static tNKITEMROW* Row(int32_t id) { return CNkItemList_FindItem(PanCropWnd_GetProps(), nullptr, id, 1); }
    // What a row's value popup reports for a typed value: the value taken, then the commit.
    void Type(int32_t id, double v)
    {
        // The popup itself is left out: the value is written into the row's cell and the list is
        // told twice, first that the value is being changed and then that it is final. Both
        // notifications belong to one run, so an accepted value is one undo step. The row is
        // looked up on each call and must hold a number cell.
        tNKITEMROW* r = Row(id);
        ASSERT_NE(nullptr, r);
        ASSERT_NE(nullptr, r->pCell);
        static_cast<CNkNumberCell*>(r->pCell)->m_dValue = v;
        CNkItemList_OnItemChanged(PanCropWnd_GetProps(), r, NKPOPUPCODE_TRACKING);
        CNkItemList_OnItemChanged(PanCropWnd_GetProps(), r, NKPOPUPCODE_COMMITTED);
        App_FlushChangesForced();
        Pump();
    }
    // A choice taken from a row's list.
    void Choose(int32_t id, int32_t index)
    {
        // A list choice has no values in between, so the commit alone is reported. The row must
        // hold a choice cell, and the index is the position in its list, not the model's value.
        tNKITEMROW* r = Row(id);
        ASSERT_NE(nullptr, r);
        ASSERT_NE(nullptr, r->pCell);
        ChoiceCell_SetIndex(static_cast<CNkChoiceCell*>(r->pCell), index, TRUE);
        CNkItemList_OnItemChanged(PanCropWnd_GetProps(), r, NKPOPUPCODE_COMMITTED);
        App_FlushChangesForced();
        Pump();
    }
    static std::wstring FieldText(int32_t id)
    {
        // What the row displays, after rounding to its format. A row that is missing or has no
        // cell reads as "(none)", so a comparison fails with something readable and not with a
        // crash.
        tNKITEMROW* r = Row(id);
        return r && r->pCell ? static_cast<CNkTextCell*>(r->pCell)->m_strText.c_str() : L"(none)";
    }
    // A row that is not in the list counts as not greyed, so an expectation that a row is enabled
    // says nothing about whether it exists.
    static bool Greyed(int32_t id) { return Row(id) && (Row(id)->dwState & NKITEMROW_DISABLED); }

    // Members are destroyed after TearDown has run, so the folder with the clip outlives the
    // project that has the clip open.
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
    // The list shows the full-frame key of a new record.
    const int32_t rows[] = {PCPROP_WIDTH, PCPROP_HEIGHT, PCPROP_CENTERX, PCPROP_CENTERY, PCPROP_ANGLE};
    const wchar_t* want[] = {L"128.0", L"72.0", L"64.0", L"36.0", L"0.0"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(want[i], FieldText(rows[i])) << i;
    // The box's handles are where the key says.
    EXPECT_EQ(PCHIT_CORNER0, PanCropWs_HitTest(At(0, 0).x, At(0, 0).y));
    // Corners are numbered from the top left, clockwise, so the bottom right one is two further
    // on; the edges start at the top, which makes the right one number 1. The move is tested at a
    // quarter of the frame because the middle belongs to the rotation centre's handle.
    EXPECT_EQ(PCHIT_CORNER0 + 2, PanCropWs_HitTest(At(kW, kH).x, At(kW, kH).y));
    EXPECT_EQ(PCHIT_ROTCENTRE, PanCropWs_HitTest(At(kW / 2, kH / 2).x, At(kW / 2, kH / 2).y));
    EXPECT_EQ(PCHIT_EDGE0 + 1, PanCropWs_HitTest(At(kW, kH / 2).x, At(kW, kH / 2).y));
    EXPECT_EQ(PCHIT_MOVE, PanCropWs_HitTest(At(kW / 4, kH / 4).x, At(kW / 4, kH / 4).y));
    // The turning area lies just outside the box, here 8 source pixels above the top edge. A full
    // frame's distance away is past it, and there a drag moves the view.
    EXPECT_EQ(PCHIT_ROTATE, PanCropWs_HitTest(At(kW / 2, -8).x, At(kW / 2, -8).y));
    EXPECT_EQ(PCHIT_PAN, PanCropWs_HitTest(At(-kW, -kH).x, At(-kW, -kH).y));
    // The same command on the other event shows it in the same window.
    OpenFromMenu(second_);
    EXPECT_EQ(main, PanCropWnd_GetMain());
}

TEST_F(PanCropWindowTest, TheEventsPanCropButtonOpensTheWindowOnIt)
{
    ASSERT_NE(nullptr, g_MainTrackView);
    // The pan/crop button is drawn when the event has room for it above the effects button, so the
    // track is made taller and the view painted again before the button positions are read.
    track_->nHeight = 120;
    App_FlushChangesForced();
    TrackView_InvalidateParts(g_MainTrackView, TVPART_TRACKAREA);
    UpdateWindow(g_MainTrackView->hwnd);
    Pump();
    const tTVEVENTDISPLAY* d = Event_GetViewDisplay(first_);
    ASSERT_NE(nullptr, d);
    ASSERT_TRUE(d->flags & TVED_PANBUTTON) << "a tall event shows the pan/crop button above the effects one";
    const POINT c = d->buttons[1];
    EXPECT_EQ(d->buttons[0].x, c.x);
    EXPECT_LT(c.y, d->buttons[0].y);
    HWND view = g_MainTrackView->hwnd;
    // WM_NCHITTEST carries screen coordinates while the mouse button messages carry client ones,
    // so the same point is needed in both forms. The hit test is sent first, as Windows does when
    // the mouse is over a window.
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
    // The start points are worked out here, once, against the untouched box. This holds because
    // each turn of the loop ends with an undo that brings that box back, so the later points still
    // fall on their handles. A case that left the box changed would make the following ones miss.
    const Case cases[] = {
        {"a move of the box", At(kW / 4, kH / 4), 24, 12,
         [&](const tPANCROPKEY& k) {
             // The mouse distance divided by the zoom is the shift in source pixels: at a zoom of
             // 2 the centre goes from 64, 36 to 76, 42. The rotation centre travels with the box
             // and the size stays.
             EXPECT_NEAR(kW / 2 + 24 / z, k.dCentreX, 1e-6);
             EXPECT_NEAR(kH / 2 + 12 / z, k.dCentreY, 1e-6);
             EXPECT_DOUBLE_EQ(k.dCentreX, k.dRotCentreX);
             EXPECT_DOUBLE_EQ(kW, k.dWidth);
         }},
        {"the right edge about the centre, the aspect kept", At(kW, kH / 2), -20, 0,
         [&](const tPANCROPKEY& k) {
             // The box is sized about its centre, so pulling the right edge in by 20 pixels takes
             // 20 off each side. At a zoom of 2 that leaves a width of 108, and the locked aspect
             // makes the height 108 x 72 / 128 = 60.75.
             EXPECT_NEAR(kW - 40 / z, k.dWidth, 1e-6);
             EXPECT_NEAR((kW - 40 / z) * kH / kW, k.dHeight, 1e-6);
             EXPECT_DOUBLE_EQ(kW / 2.0, k.dCentreX);
         }},
        {"a quarter turn", At(kW / 2, -8), 0, 0,   // moved round below
         [&](const tPANCROPKEY& k) { EXPECT_NEAR(kPi / 2, k.dAngle, 0.02); }},
    };
    // Each case runs through edit, undo, redo and undo, comparing rendered frames as well as key
    // values. Equal frames after the undo and the redo show that nothing outside the checked
    // fields was left changed in the picture.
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
            // The radius is the distance from the rotation centre up to the start point, so the
            // first press is on the circle the moves follow.
            const int r = rc.y - c.from.y;
            SendMessageW(Ws(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.from.x, c.from.y));
            for (int i = 1; i <= 8; ++i) {
                // Screen y grows downwards, so -90 degrees is straight above the centre and 0 is
                // straight to its right; the fourth of the eight moves is at -45. This is a
                // clockwise quarter turn, which the key stores as plus half pi. Whole mouse pixels
                // explain the tolerance of 0.02.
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
        // The last undo returns to the state the next case expects. The track's first place then
        // holds a new event object, so the window's target is compared with the track's event and
        // the fixture's pointers are renewed.
        Command(ID_EDIT_UNDO);
        EXPECT_EQ(PanCropWnd_GetTarget(), Track_GetEvent(track_, 0)) << "the window follows the event made anew";
        first_ = Track_GetEvent(track_, 0);
        second_ = Track_GetEvent(track_, 1);
    }
}

TEST_F(PanCropWindowTest, PanningTheViewChangesNoKeyAndXKeepsAMoveHorizontal)
{
    OpenFromMenu(first_);
    // The window has been opened, so the event must have its record by now. The view's offset is
    // stored in that record too, which is how the test can tell a moved view from a moved box.
    tPANCROP* r = Event_GetPanCrop(first_, 0);
    ASSERT_NE(nullptr, r);
    const double ox = r->dOffsetX;
    const auto frame = Frame(10);
    // A press a whole frame's size outside the box hits neither it nor its turning area, so this
    // drag pans.
    DragBy(At(-kW, -kH), 30, 0);
    EXPECT_NE(ox, Event_GetPanCrop(first_, 0)->dOffsetX) << "the view moved";
    EXPECT_EQ(frame, Frame(10)) << "the picture did not";
    // X: only across.
    SendMessageW(Ws(), WM_KEYDOWN, 'X', 1);
    EXPECT_EQ(PCMOVE_XONLY, PanCropWnd_GetMoveConstraint());
    // The same distance is dragged on both axes; the vertical half of it has to be dropped
    // altogether, hence the exact comparison of the Y centre.
    DragBy(At(kW / 4, kH / 4), 20, 20);
    const tPANCROPKEY k = Key(first_);
    EXPECT_GT(k.dCentreX, kW / 2.0);
    EXPECT_DOUBLE_EQ(kH / 2.0, k.dCentreY);
    SendMessageW(Ws(), WM_KEYDOWN, 'X', 1);
    EXPECT_EQ(PCMOVE_FREE, PanCropWnd_GetMoveConstraint());
}

TEST_F(PanCropWindowTest, TypedValuesAreOneStepEachAndASubPixelSideChangesNothing)
{
    OpenFromMenu(first_);
    const uint32_t steps = UndoCount();
    // The list takes degrees and source pixels while the key holds its angle in radians, so 90 is
    // stored as half pi.
    Type(PCPROP_WIDTH, 64);
    EXPECT_DOUBLE_EQ(64, Key(first_).dWidth);
    EXPECT_EQ(L"64.0", FieldText(PCPROP_WIDTH));
    Type(PCPROP_ANGLE, 90);
    EXPECT_NEAR(kPi / 2, Key(first_).dAngle, 1e-9);
    EXPECT_EQ(steps + 2, UndoCount());
    // A box under a pixel across is refused; the row shows the key again.
    for (double bad : {0.0, 0.5, -0.9}) {
        // The limit is on the size without its sign, since a negative side is valid and means a
        // mirrored box. So -0.9 is refused like 0.5, and a refused value leaves both the key and
        // the undo count alone.
        Type(PCPROP_WIDTH, bad);
        EXPECT_DOUBLE_EQ(64, Key(first_).dWidth) << bad;
        EXPECT_EQ(L"64.0", FieldText(PCPROP_WIDTH)) << "the row shows the key again";
    }
    // The typed value the shown one again: no change.
    Type(PCPROP_WIDTH, 64.04);
    // 64.04 would be shown as 64.0 with one decimal, so it counts as the value already there. The
    // count still stands at the two accepted edits, the refused and the repeated values having
    // added none.
    EXPECT_EQ(steps + 2, UndoCount());
    // One undo takes back the angle alone, since the width was a step of its own.
    Command(ID_EDIT_UNDO);
    EXPECT_DOUBLE_EQ(0, Key(Track_GetEvent(track_, 0)).dAngle);
}

// Lock aspect holds for typed sizes as for drags: the other side follows by the old aspect; with
// the button off a typed side changes alone.
TEST_F(PanCropWindowTest, ATypedSideKeepsTheAspectWhileItIsLocked)
{
    OpenFromMenu(first_);
    HWND main = PanCropWnd_GetMain();
    EXPECT_TRUE(SendMessageW(PanCropWnd_GetToolbar(), TB_ISBUTTONCHECKED, PCCMD_LOCKASPECT, 0));
    const uint32_t steps = UndoCount();
    // The other side follows the aspect the key has at that moment: 64 x 72 / 128 gives 36, and
    // typing the height 18 next gives 18 x 64 / 36 = 32.
    Type(PCPROP_WIDTH, 64);
    EXPECT_DOUBLE_EQ(64, Key(first_).dWidth);
    EXPECT_DOUBLE_EQ(36, Key(first_).dHeight);
    EXPECT_EQ(L"36.0", FieldText(PCPROP_HEIGHT));
    Type(PCPROP_HEIGHT, 18);
    EXPECT_DOUBLE_EQ(32, Key(first_).dWidth);
    EXPECT_DOUBLE_EQ(18, Key(first_).dHeight);
    EXPECT_EQ(steps + 2, UndoCount()) << "each typed side is one step";
    SendMessageW(main, WM_COMMAND, PCCMD_LOCKASPECT, 0);
    EXPECT_FALSE(SendMessageW(PanCropWnd_GetToolbar(), TB_ISBUTTONCHECKED, PCCMD_LOCKASPECT, 0));
    // With the lock off the key leaves its old aspect and becomes 100 x 18.
    Type(PCPROP_WIDTH, 100);
    EXPECT_DOUBLE_EQ(100, Key(first_).dWidth);
    EXPECT_DOUBLE_EQ(18, Key(first_).dHeight);
    // The lock is a setting of the window and no edit, so switching it on again adds no step and
    // the undo takes back the typed 100.
    SendMessageW(main, WM_COMMAND, PCCMD_LOCKASPECT, 0);
    Command(ID_EDIT_UNDO);
    EXPECT_DOUBLE_EQ(32, Key(first_).dWidth);
    EXPECT_DOUBLE_EQ(18, Key(first_).dHeight);
    // A tall key: the height the aspect asks for is beyond its limit (8 x 72), so both stop there.
    Type(PCPROP_HEIGHT, 576);
    // From 32 x 18 a height of 576 asks for a width of 576 x 32 / 18 = 1024, which is the limit
    // for the width as well. Typing 1024 again finds both sides there already.
    EXPECT_DOUBLE_EQ(1024, Key(first_).dWidth);
    Type(PCPROP_WIDTH, 1024);
    EXPECT_DOUBLE_EQ(1024, Key(first_).dWidth);
    EXPECT_DOUBLE_EQ(576, Key(first_).dHeight);
    SendMessageW(main, WM_COMMAND, PCCMD_LOCKASPECT, 0);
    // With the lock off for one edit the key becomes 100 x 576. With it on again, a width of 200
    // would need a height of 1152; as the height is already at 576 the scale cannot go above 1,
    // and the width stays at 100.
    Type(PCPROP_WIDTH, 100);
    SendMessageW(main, WM_COMMAND, PCCMD_LOCKASPECT, 0);
    Type(PCPROP_WIDTH, 200);
    EXPECT_DOUBLE_EQ(100, Key(first_).dWidth) << "the height is at its limit: the width cannot grow";
    EXPECT_DOUBLE_EQ(576, Key(first_).dHeight);
}

TEST_F(PanCropWindowTest, MenuCommandsFlipMatchAndRestoreTheBox)
{
    OpenFromMenu(first_);
    HWND main = PanCropWnd_GetMain();
    const auto plain = Frame(10);
    SendMessageW(main, WM_COMMAND, PCCMD_FLIPH, 0);
    // A horizontal flip is stored as a negative width, so flipping twice gives the old value back
    // exactly and needs no flag of its own.
    EXPECT_DOUBLE_EQ(-kW, Key(first_).dWidth);
    EXPECT_NE(plain, Frame(10));
    SendMessageW(main, WM_COMMAND, PCCMD_FLIPH, 0);
    EXPECT_DOUBLE_EQ(kW, Key(first_).dWidth);
    // A square source aspect on a 16:9 source: the largest centred square.
    SendMessageW(main, WM_COMMAND, PCCMD_MATCHSOURCE, 0);
    EXPECT_DOUBLE_EQ(kW, Key(first_).dWidth) << "already the source's aspect: nothing";
    // The aspect is locked, so this width brings the height along to 56.25. The box has the
    // source's 16:9 shape already, and matching it to the source leaves 100 x 56.25.
    Type(PCPROP_WIDTH, 100);
    SendMessageW(main, WM_COMMAND, PCCMD_MATCHSOURCE, 0);
    EXPECT_NEAR(100, Key(first_).dWidth, 1e-9);
    EXPECT_NEAR(100.0 * kH / kW, Key(first_).dHeight, 1e-9);
    SendMessageW(main, WM_COMMAND, PCCMD_RESTORE, 0);
    // The restored key is held in a local because the check takes its address. The frame is
    // compared as well, with one rendered before any of the commands.
    const tPANCROPKEY restored = Key(first_);
    EXPECT_TRUE(PanCropKey_IsDefault(&restored, kW, kH));
    EXPECT_EQ(plain, Frame(10));
}

TEST_F(PanCropWindowTest, TheRecordLivesOnTheSlotsItemAndClosingTwiceLeavesNothing)
{
    OpenFromMenu(first_);
    tDOCKITEM* item = WindowHook_DockItemOfSlot(SLOT_PANCROP);
    ASSERT_NE(nullptr, item);
    // The window's state hangs on the dock item of its slot. Retargeting to another event must
    // keep both the item and the record, and closing must clear the slot, the record and the main
    // window together.
    void* record = PanCropWnd_Get();
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(record, WindowHook_DockItemData(item)) << "the item's data is the window's record";
    EXPECT_EQ(WindowHook_DockItemWindow(item), GetParent(PanCropWnd_GetMain()));
    // The command on another event retargets the one window.
    OpenFromMenu(second_);
    EXPECT_EQ(item, WindowHook_DockItemOfSlot(SLOT_PANCROP));
    EXPECT_EQ(record, static_cast<void*>(PanCropWnd_Get()));
    PanCropWnd_Close();
    Pump();
    EXPECT_EQ(nullptr, PanCropWnd_Get());
    EXPECT_EQ(nullptr, WindowHook_DockItemOfSlot(SLOT_PANCROP));
    EXPECT_EQ(nullptr, PanCropWnd_GetMain());
    // Opened and closed again, the item and what the window held are freed.
    const int32_t live = Mem_GetLiveCount();
    OpenFromMenu(second_);
    item = WindowHook_DockItemOfSlot(SLOT_PANCROP);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(static_cast<void*>(PanCropWnd_Get()), WindowHook_DockItemData(item));
    EXPECT_EQ(second_, PanCropWnd_GetTarget());
    PanCropWnd_Close();
    Pump();
    EXPECT_EQ(nullptr, PanCropWnd_Get());
    EXPECT_EQ(live, Mem_GetLiveCount());
}

TEST_F(PanCropWindowTest, TheWindowClosesWhenItsEventGoes)
{
    OpenFromMenu(first_);
    HWND main = PanCropWnd_GetMain();
    // The event is selected again as the deletion works on the timeline's selection.
    Select(first_);
    TrackView_DeleteSelectedEvents(g_MainTrackView);
    App_FlushChangesForced();
    ASSERT_EQ(1, Track_GetEventCount(track_));
    // The workspace is given a reason to paint while its event no longer exists. The window may go
    // while messages are pumped, so this waits for it; the handle saved earlier tells that this
    // very window was destroyed.
    InvalidateRect(Ws(), nullptr, FALSE);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(main) && !PanCropWnd_GetMain(); }));
}

// The Track Motion window on the same project: the track's own motion at the timeline's cursor.
class TrackMotionWindowTest : public PanCropWindowTest {
protected:
    // Waits for a workspace that exists and has been laid out, since the points the tests click on
    // are converted through its current scale. Also used to show the window again after a test has
    // closed it.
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
    // Hides the Pan/Crop version for the code of this class and those derived from it.
    HWND Ws() { return TrackMotionWnd_GetWorkspace(); }
    // The box of the Position lane at time 0. Its units are half frame heights with the origin in
    // the middle of the frame and y upwards, and its size is measured from the centre to the edge:
    // the full 128 x 72 frame has size 1.78 x 1. It reads through track_, which must be current,
    // so fetch the track again after an undo or redo first.
    tBOUNDINGEDITBOX Box()
    {
        tBOUNDINGEDITBOX b;
        TrackMotion_GetBoxAt(&b, &track_->block.video.motion, 0, TRACKMOTION_POSITION, 0, 0, 0);
        return b;
    }
    // Workspace pixels per half frame height.
    double Scale() { return TrackMotionWs_ToWorkspace(1, 0).x - TrackMotionWs_ToWorkspace(0, 0).x; }
    // Takes both end points, as these tests usually have them from box coordinates. The moves are
    // quarters of the way in whole pixels and the release is on the exact end point.
    void DragFromTo(POINT from, POINT to)
    {
        SendMessageW(Ws(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        for (int i = 1; i <= 4; ++i)
            SendMessageW(Ws(), WM_MOUSEMOVE, MK_LBUTTON,
                         MAKELPARAM(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
        SendMessageW(Ws(), WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
        Pump();
    }
    static tNKITEMROW* Prop(int32_t id) { return CNkItemList_FindItem(TrackMotionWnd_GetProps(), nullptr, id, 1); }
    static std::wstring PropText(int32_t id)
    {
        tNKITEMROW* r = Prop(id);
        return r && r->pCell ? static_cast<CNkTextCell*>(r->pCell)->m_strText.c_str() : L"(none)";
    }
    static std::wstring PropLabel(int32_t id)
    {
        tNKITEMROW* r = Prop(id);
        wchar_t text[64] = L"";
        if (r && r->pLabel)
            CNkItemLabel_GetText(r->pLabel, text, 64);
        return text;
    }
    // A toolbar button's text (the drop-downs name the current mode and layout).
    static std::wstring ButtonText(int32_t id)
    {
        // The button is asked for by command id, not by position, so hidden buttons and separators
        // do not matter. The text stays empty if the toolbar has no such button.
        wchar_t text[128] = L"";
        TBBUTTONINFOW info = {sizeof info, TBIF_TEXT};
        info.pszText = text;
        info.cchText = 128;
        SendMessageW(TrackMotionWnd_GetToolbar(), TB_GETBUTTONINFOW, id, reinterpret_cast<LPARAM>(&info));
        return text;
    }
    static bool PropHidden(int32_t id) { return Prop(id) && (Prop(id)->dwState & NKITEMROW_HIDDEN); }
    // What a field's value popup reports: the value it holds, then tracking, committed or cancelled.
    void TypeProp(int32_t id, double v, int32_t code = NKPOPUPCODE_COMMITTED)
    {
        // By default a single commit is reported, as for a value typed and entered. Passing the
        // tracking or cancelled code lets a test play a whole drag of a value, call by call. For
        // the type row the number is the index in its choice list; other rows must hold a number
        // cell.
        tNKITEMROW* r = Prop(id);
        ASSERT_NE(nullptr, r);
        if (id == TMPROP_TYPE)
            ChoiceCell_SetIndex(static_cast<CNkChoiceCell*>(r->pCell), static_cast<int32_t>(v), TRUE);
        else
            static_cast<CNkNumberCell*>(r->pCell)->m_dValue = v;
        CNkItemList_OnItemChanged(TrackMotionWnd_GetProps(), r, code);
        App_FlushChangesForced();
        Pump();
    }
};

TEST_F(TrackMotionWindowTest, TheRecordLivesOnTheSlotsItemAndClosingTwiceLeavesNothing)
{
    // An ASSERT inside a helper ends the helper and not the test that called it. This wrapper
    // stops the test here if the window did not open.
    ASSERT_NO_FATAL_FAILURE(Open());
    tDOCKITEM* item = WindowHook_DockItemOfSlot(SLOT_TRACKMOTION);
    ASSERT_NE(nullptr, item);
    void* record = TrackMotionWnd_Get();
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(record, WindowHook_DockItemData(item)) << "the item's data is the window's record";
    EXPECT_EQ(WindowHook_DockItemWindow(item), GetParent(TrackMotionWnd_GetMain()));
    // Shown again, it stays the one window.
    ASSERT_EQ(NK_S_OK, TrackMotionWnd_Show(2, track_, -1, nullptr));
    Pump();
    EXPECT_EQ(item, WindowHook_DockItemOfSlot(SLOT_TRACKMOTION));
    EXPECT_EQ(record, static_cast<void*>(TrackMotionWnd_Get()));
    TrackMotionWnd_Close();
    Pump();
    EXPECT_EQ(nullptr, TrackMotionWnd_Get());
    EXPECT_EQ(nullptr, WindowHook_DockItemOfSlot(SLOT_TRACKMOTION));
    EXPECT_EQ(nullptr, TrackMotionWnd_GetMain());
    // Opened and closed again, the item and what the window held are freed.
    const int32_t live = Mem_GetLiveCount();
    ASSERT_NO_FATAL_FAILURE(Open());
    item = WindowHook_DockItemOfSlot(SLOT_TRACKMOTION);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(static_cast<void*>(TrackMotionWnd_Get()), WindowHook_DockItemData(item));
    EXPECT_EQ(track_, TrackMotionWnd_GetTarget());
    TrackMotionWnd_Close();
    Pump();
    EXPECT_EQ(nullptr, TrackMotionWnd_Get());
    EXPECT_EQ(live, Mem_GetLiveCount());
}

TEST_F(TrackMotionWindowTest, EachDragAndTypedValueIsOneUndoStepThatChangesTheFrame)
{
    Open();
    ASSERT_EQ(track_, TrackMotionWnd_GetTarget());
    // The half width of the full-frame box, 128 / 72 = 1.78, and the workspace's scale. The test
    // needs a scale above 10 so that pixel rounding stays small beside the distances it drags.
    const double a = double(kW) / kH, s = Scale();
    ASSERT_GT(s, 10);
    // With y upwards, 1.78, -1 is the bottom right corner, number 2 counted clockwise from the top
    // left. A point at 0.3, 0.3 is inside the box but off its centre, and one at 1.1 is just above
    // the top edge, where a drag turns the box.
    EXPECT_EQ(TMHIT_CORNER + 2, TrackMotionWs_HitTest(TrackMotionWs_ToWorkspace(a, -1).x, TrackMotionWs_ToWorkspace(a, -1).y));
    EXPECT_EQ(TMHIT_MOVE, TrackMotionWs_HitTest(TrackMotionWs_ToWorkspace(0.3, 0.3).x, TrackMotionWs_ToWorkspace(0.3, 0.3).y));
    EXPECT_EQ(TMHIT_ROTATE, TrackMotionWs_HitTest(TrackMotionWs_ToWorkspace(0, 1.1).x, TrackMotionWs_ToWorkspace(0, 1.1).y));
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::function<void(const tBOUNDINGEDITBOX&)> check;
    };
    // The edits are functions, so their mouse points are worked out when the case runs, through
    // the workspace as it is then.
    const Case cases[] = {
        {"a move",
         [&] {
             const POINT from = TrackMotionWs_ToWorkspace(0.3, 0.3);
             DragFromTo(from, {from.x + 40, from.y - 20});
         },
         [&](const tBOUNDINGEDITBOX& b) {
             // The mouse goes 40 pixels right and 20 up. Up is a smaller y on the screen and a
             // larger one in the box, so both results are positive.
             EXPECT_NEAR(40 / s, b.centre.x, 0.01);
             EXPECT_NEAR(20 / s, b.centre.y, 0.01);
             EXPECT_NEAR(a, b.size.x, 1e-9);
         }},
        {"a corner halfway in",
         [&] { DragFromTo(TrackMotionWs_ToWorkspace(a, -1), TrackMotionWs_ToWorkspace(a / 2, -0.5)); },
         [&](const tBOUNDINGEDITBOX& b) {
             // The corner is dragged from 1.78, -1 to half of that. Sizing is about the centre by
             // default, so both half sizes are halved and the centre stays at exactly 0.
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
                 // The angle is counted the mathematical way here, from 90 degrees straight above
                 // to 180 degrees straight left, and the sine is subtracted because screen y grows
                 // downwards. The turn is counterclockwise and counts as positive.
                 const double t = kPi / 2 + kPi / 2 * i / 8;
                 SendMessageW(Ws(), WM_MOUSEMOVE, MK_LBUTTON,
                              MAKELPARAM(c.x + std::lround(r * std::cos(t)), c.y - std::lround(r * std::sin(t))));
             }
             // The first and last points lie exactly on the vertical and the horizontal through
             // the centre, so the turn is a true quarter although the points between were rounded.
             // That is why the check can ask for 1e-9.
             SendMessageW(Ws(), WM_LBUTTONUP, 0, MAKELPARAM(c.x - r, c.y));
             Pump();
         },
         [&](const tBOUNDINGEDITBOX& b) { EXPECT_NEAR(kPi / 2, b.rotation.z, 1e-9); }},
        {"a typed width",
         [&] { TypeProp(TMPROP_WIDTH, 64); },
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
        // Undo and redo put a new track object into the project, so the pointer is renewed before
        // Box reads through it. Reading through the old pointer would show the state of an object
        // no longer in the project.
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
    // A typed value within the field's fine step of the shown one changes nothing.
    const uint32_t steps = UndoCount();
    // The shown width is 1.78 x 72 = 128, so this types 128.01. It must neither add a step nor
    // nudge the stored size.
    TypeProp(TMPROP_WIDTH, a * kH + 0.01);
    EXPECT_EQ(steps, UndoCount());
    EXPECT_NEAR(a, Box().size.x, 1e-9);
}

// What the windows' keyframe strips are driven with: real messages to the strip's window.
struct StripDriver {
    // The driver is a thin view on a strip it does not own, so it is good for as long as the
    // window is open. Opening another event in the same window keeps the strip, and a driver made
    // before can go on being used.
    tKEYFRAMESTRIP* strip;
    HWND Hwnd() const { return strip->view.hwnd; }
    const RECT& Area() const { return strip->view.panes[TVP_TRACKAREA]->rect; }
    int X(int64_t t) const { return KeyframeStrip_TimeToX(&strip->view, t); }
    // The middle of a row, counted from the first row scrolled into view. With rows 20 high and an
    // area starting at 10, row 1 has its middle at 10 + 20 + 10 = 40. A row above the first
    // visible one would come out above the area.
    int Y(int row) const { return Area().top + (row - strip->firstRow) * strip->rowHeight + strip->rowHeight / 2; }
    // The hit test is sent before a press, as it comes before mouse messages in real use. It takes
    // screen coordinates, unlike the button messages.
    void Hover(int x, int y) const
    {
        POINT pt = {x, y};
        ClientToScreen(Hwnd(), &pt);
        SendMessageW(Hwnd(), WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    }
    void Click(int x, int y) const
    {
        Hover(x, y);
        SendMessageW(Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    // Moves go right in steps of 5 pixels and the release is at the full distance. The distance
    // has to be positive, since for a negative one the loop sends no moves. Messages are not
    // pumped here; the caller flushes and pumps when it needs the result.
    void Drag(int x, int y, int dx) const
    {
        Hover(x, y);
        SendMessageW(Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        for (int i = 5; i <= dx; i += 5)
            SendMessageW(Hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + i, y));
        SendMessageW(Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(x + dx, y));
    }
    // A press and a release, with the flags Windows puts into a WM_KEYUP: the two top bits say
    // that the key was down and is now going up, and the low part is a repeat count of 1.
    void Press(int key) const
    {
        SendMessageW(Hwnd(), WM_KEYDOWN, key, 1);
        SendMessageW(Hwnd(), WM_KEYUP, key, 0xC0000001);
    }
    std::wstring RowName(int32_t row) const
    {
        wchar_t text[64] = L"";
        strip->source.ops.GetRowName(&strip->source, row, text, 64);
        return text;
    }
};

// Key times are counted from the event's start. An event without a record, or without a key list,
// gives an empty vector.
std::vector<int64_t> PositionTimes(tEVENT* e)
{
    std::vector<int64_t> out;
    tPANCROP* r = Event_GetPanCrop(e, 0);
    for (int32_t i = 0; r && r->pPositionKeys && i < r->pPositionKeys->nCount; ++i)
        out.push_back(static_cast<tPANCROPKEY*>(r->pPositionKeys->pItems)[i].h.nTime);
    return out;
}

TEST_F(PanCropWindowTest, TheStripShowsAddsMovesTypesAndDeletesPositionKeysEachOneStep)
{
    OpenFromMenu(first_);
    tKEYFRAMESTRIP* strip = PanCropWnd_GetStrip();
    ASSERT_NE(nullptr, strip);
    ASSERT_TRUE(IsWindowVisible(strip->view.hwnd));
    const StripDriver d{strip};
    EXPECT_EQ(2, strip->rowTotal);
    EXPECT_EQ(L"Position", d.RowName(0));
    EXPECT_EQ(L"Mask", d.RowName(1));
    // The strip's cursor is the record's: the box shown and edited is the one at it.
    KeyframeStrip_SetCursorTime(strip, kSecond, 0);
    EXPECT_EQ(kSecond, Event_GetPanCrop(first_, 1)->nCursor);
    // Taken after the cursor was moved, and the first expected step is the inserted key, so a
    // cursor move that made a step of its own would have to be looked for above this line.
    const uint32_t steps = UndoCount();
    d.Press(VK_INSERT);
    App_FlushChangesForced();
    EXPECT_EQ(steps + 1, UndoCount()) << "a key made at the cursor is one step";
    ASSERT_EQ((std::vector<int64_t>{0, kSecond}), PositionTimes(first_));
    // A drag now edits the key at 1 s only: the event's first frame stays, its 25th changes.
    const auto start = Frame(0), later = Frame(25);
    // The workspace edits the key at the cursor. The key at 0 is untouched, so the event's first
    // frame has to stay identical, while frame 25 at 25 frames per second is the one at 1 s and
    // has to change.
    DragBy(At(kW / 4, kH / 4), 24, 0);
    EXPECT_EQ(steps + 2, UndoCount());
    EXPECT_EQ(start, Frame(0));
    EXPECT_NE(later, Frame(25));
    // Dragging the key on the strip moves it in time, one step; undo puts it back.
    const int x = d.X(kSecond), y = d.Y(0);
    d.Drag(x, y, 40);
    App_FlushChangesForced();
    Pump();
    EXPECT_EQ(steps + 3, UndoCount());
    // The exact new time depends on the strip's scale, so it is read back and just has to be later
    // than 1 s. The redo and the selection below compare against the time found here.
    const auto moved = PositionTimes(first_);
    ASSERT_EQ(2u, moved.size());
    EXPECT_GT(moved[1], kSecond);
    Command(ID_EDIT_UNDO);
    first_ = Track_GetEvent(track_, 0);
    EXPECT_EQ((std::vector<int64_t>{0, kSecond}), PositionTimes(first_));
    Command(ID_EDIT_REDO);
    first_ = Track_GetEvent(track_, 0);
    EXPECT_EQ(moved, PositionTimes(first_));
    // Undo and redo have replaced the event twice. The window and the strip each keep a pointer to
    // it, and both have to lead to the object now in the track.
    ASSERT_EQ(first_, PanCropWnd_GetTarget());
    ASSERT_EQ(first_, strip->source.owner) << "the strip follows the event made anew";
    // The interpolation menu sets the selected key's curve.
    KeyframeStrip_SelectRange(&strip->source, 0, 1, moved[1], moved[1]);
    // The five curve commands follow one another, so adding 4 to the first asks for curve 4, and
    // the key stores that same number.
    SendMessageW(d.Hwnd(), WM_COMMAND, ID_KEYFRAMES_LINEAR + 4, 0);
    App_FlushChangesForced();
    EXPECT_EQ(4, static_cast<tPANCROPKEY*>(Event_GetPanCrop(first_, 0)->pPositionKeys->pItems)[1].h.nInterpolation);
    EXPECT_EQ(steps + 4, UndoCount());
    // Delete takes the selected key; undo brings it and the frame back.
    const auto withKey = Frame(25);
    d.Press(VK_DELETE);
    App_FlushChangesForced();
    EXPECT_EQ(std::vector<int64_t>{0}, PositionTimes(first_));
    EXPECT_EQ(steps + 5, UndoCount());
    // The frame kept in "later" was rendered when the new key still equalled the one at 0. With
    // the moved key deleted a single key is left for the whole event, so the picture has to match
    // that earlier frame exactly.
    EXPECT_EQ(later, Frame(25)) << "without the key the frame is as it was";
    Command(ID_EDIT_UNDO);
    first_ = Track_GetEvent(track_, 0);
    EXPECT_EQ(moved, PositionTimes(first_));
    EXPECT_EQ(withKey, Frame(25));
}

TEST_F(PanCropWindowTest, KeysCopiedOnOneEventsStripPasteOntoAnotherAndTheMaskSwitchIsAStep)
{
    OpenFromMenu(first_);
    tKEYFRAMESTRIP* strip = PanCropWnd_GetStrip();
    ASSERT_NE(nullptr, strip);
    const StripDriver d{strip};
    // The key at 0 is moved away from the default first, so that the copy can be told from the key
    // a fresh event starts with.
    DragBy(At(kW / 4, kH / 4), 30, 10);
    const tPANCROPKEY moved = Key(first_);
    ASSERT_NE(kW / 2.0, moved.dCentreX);
    KeyframeStrip_SelectRange(&strip->source, 0, 1, 0, 0);
    SendMessageW(d.Hwnd(), WM_COPY, 0, 0);
    // The other event, its strip's cursor at half a second: the copy lands there, in proportion.
    OpenFromMenu(second_);
    ASSERT_EQ(second_, strip->source.owner);
    KeyframeStrip_SetCursorTime(strip, kSecond / 2, 0);
    const uint32_t steps = UndoCount();
    SendMessageW(d.Hwnd(), WM_PASTE, 0, 0);
    App_FlushChangesForced();
    EXPECT_EQ(steps + 1, UndoCount());
    // The other event has a key at 0 of its own; the pasted one goes to the strip's cursor and
    // becomes the second. Both events use the same clip, so scaling in proportion leaves the
    // numbers as they were.
    ASSERT_EQ((std::vector<int64_t>{0, kSecond / 2}), PositionTimes(second_));
    const tPANCROPKEY pasted = static_cast<tPANCROPKEY*>(Event_GetPanCrop(second_, 0)->pPositionKeys->pItems)[1];
    EXPECT_NEAR(moved.dCentreX, pasted.dCentreX, 1e-9);
    EXPECT_NEAR(moved.dCentreY, pasted.dCentreY, 1e-9);
    EXPECT_NEAR(moved.dWidth, pasted.dWidth, 1e-9);
    Command(ID_EDIT_UNDO);
    second_ = Track_GetEvent(track_, 1);
    EXPECT_EQ(std::vector<int64_t>{0}, PositionTimes(second_));
    // The mask row's switch turns the mask on as one step of its own.
    RECT check;
    ASSERT_TRUE(KeyframeStrip_GetRowButtonRect(strip, 1, &check));
    // The click goes to the middle of the switch in the Mask row.
    d.Click((check.left + check.right) / 2, (check.top + check.bottom) / 2);
    App_FlushChangesForced();
    EXPECT_TRUE(Event_GetPanCrop(second_, 0)->dwFlags & PCF_MASKENABLED);
    // Still one above the start: the undo took the paste's record off the stack and the switch
    // added its own.
    EXPECT_EQ(steps + 1, UndoCount());
    Command(ID_EDIT_UNDO);
    second_ = Track_GetEvent(track_, 1);
    EXPECT_FALSE(Event_GetPanCrop(second_, 1)->dwFlags & PCF_MASKENABLED);
    // A click on the Mask row makes it the record's current list.
    d.Click(d.Area().left + 5, d.Y(1));
    // The click is 5 pixels into the row's lane, clear of the switch, and changes which list the
    // window edits but not the mask.
    EXPECT_EQ(PANCROPLIST_MASK, Event_GetPanCrop(second_, 1)->nCurrentList);
}

// The key times of one motion lane, empty when the lane has no list. Unlike an event's keys these
// are timeline times, which is why a paste at 3 s is found at 3 s.
std::vector<int64_t> MotionTimes(tTRACK* t, int32_t lane)
{
    std::vector<int64_t> out;
    const tNKLIST* l = t->block.video.motion.apLists[lane];
    for (int32_t i = 0; l && i < l->nCount; ++i)
        out.push_back(TrackMotion_Keys(l)[i].nTime);
    return out;
}

TEST_F(TrackMotionWindowTest, TheStripsKeysAreAddedMovedAndPastedOntoAnotherTrack)
{
    Open();
    tKEYFRAMESTRIP* strip = TrackMotionWnd_GetStrip();
    ASSERT_NE(nullptr, strip);
    const StripDriver d{strip};
    EXPECT_EQ(3, strip->rowTotal);
    EXPECT_EQ(L"Position", d.RowName(0));
    EXPECT_EQ(L"2D Shadow", d.RowName(1));
    EXPECT_EQ(L"2D Glow", d.RowName(2));
    // The strip's cursor moves the timeline's, and the box shown is the one there.
    KeyframeStrip_SetCursorTime(strip, kSecond, 0);
    // The cursor starts at an impossible value, so the comparison fails if the call leaves it
    // unset.
    int64_t cursor = -1, length = 0;
    TrackView_GetSelection(g_MainTrackView, &cursor, &length);
    EXPECT_EQ(kSecond, cursor);
    const uint32_t steps = UndoCount();
    d.Press(VK_INSERT);
    App_FlushChangesForced();
    EXPECT_EQ(steps + 1, UndoCount());
    ASSERT_EQ((std::vector<int64_t>{0, kSecond}), MotionTimes(track_, 0));
    const auto start = Frame(0), later = Frame(25);
    // The drag is purely horizontal and starts inside the box at a point that is no handle. The
    // cursor stands at 1 s, so the key there takes the change.
    const POINT from = TrackMotionWs_ToWorkspace(0.3, 0.3);
    DragFromTo(from, {from.x + 40, from.y});
    EXPECT_EQ(steps + 2, UndoCount());
    EXPECT_EQ(start, Frame(0)) << "only the key at the cursor moved";
    EXPECT_NE(later, Frame(25));
    // Kept by value before the drags, the undo and the paste that follow, as the key list it comes
    // from is rebuilt by them.
    const tBOUNDINGEDITBOX box = TrackMotion_Keys(track_->block.video.motion.apLists[0])[1].box;
    // The key dragged on the strip, one step; undo gives the time back.
    d.Drag(d.X(kSecond), d.Y(0), 30);
    App_FlushChangesForced();
    Pump();
    EXPECT_EQ(steps + 3, UndoCount());
    // The key moved last in the list, so its time is the last one. The amount depends on the
    // strip's scale, hence just "later than 1 s".
    const int64_t movedTo = MotionTimes(track_, 0).back();
    EXPECT_GT(movedTo, kSecond);
    Command(ID_EDIT_UNDO);
    track_ = *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, 0));
    EXPECT_EQ((std::vector<int64_t>{0, kSecond}), MotionTimes(track_, 0));
    ASSERT_EQ(track_, strip->source.owner) << "the strip follows the track made anew";
    // Copy the key at 1 s, paste it onto another track's strip at 3 s.
    KeyframeStrip_SelectRange(&strip->source, 0, 1, kSecond, kSecond);
    SendMessageW(d.Hwnd(), WM_COPY, 0, 0);
    tTRACK* other = nullptr;
    // The new track is flushed into the windows before it is shown, and the same window is then
    // retargeted to it, so the strip keeps its identity and gets a new owner.
    ASSERT_EQ(NK_S_OK, Track_Create(&other, project_, TRACKTYPE_VIDEO, -1, L"Other"));
    App_FlushChangesForced();
    ASSERT_EQ(NK_S_OK, TrackMotionWnd_Show(2, other, -1, nullptr));
    Pump();
    ASSERT_EQ(other, strip->source.owner);
    KeyframeStrip_SetCursorTime(strip, 3 * kSecond, 0);
    const uint32_t before = UndoCount();
    SendMessageW(d.Hwnd(), WM_PASTE, 0, 0);
    App_FlushChangesForced();
    EXPECT_EQ(before + 1, UndoCount());
    ASSERT_EQ((std::vector<int64_t>{0, 3 * kSecond}), MotionTimes(other, 0));
    const tBOUNDINGEDITBOX got = TrackMotion_Keys(other->block.video.motion.apLists[0])[1].box;
    EXPECT_DOUBLE_EQ(box.centre.x, got.centre.x);
    EXPECT_DOUBLE_EQ(box.size.x, got.size.x);
    // The 2D Shadow row's switch turns the shadow on, one step.
    RECT check;
    ASSERT_TRUE(KeyframeStrip_GetRowButtonRect(strip, 1, &check));
    d.Click((check.left + check.right) / 2, (check.top + check.bottom) / 2);
    App_FlushChangesForced();
    // The switch is an edit that may replace the track object, so the track is found again by its
    // id, which does not depend on its place in the list.
    other = Project_FindTrackById(project_, other->dwId);
    EXPECT_TRUE(other->block.video.motion.dwFlags & TRKMOTION_SHADOW);
    EXPECT_EQ(before + 2, UndoCount());
}

// The mask at an event's start: each path's anchors, and whether it is closed.
struct MaskSeen {
    // The outer index is the path, the same in all of these vectors, and the inner one the point
    // within it. Handles are stored as points in source pixels like the anchors, so a handle with
    // no length equals its anchor.
    std::vector<std::vector<tMASKXY>> paths;
    std::vector<bool> closed;
    std::vector<double> feather;
    std::vector<int32_t> modes;
    std::vector<std::vector<tMASKXY>> ins, outs;
    std::vector<std::vector<int32_t>> kinds;
    // Gives 0 for a path that does not exist, so a test can ask for a path's size without checking
    // first that there is one.
    size_t Points(size_t i) const { return i < paths.size() ? paths[i].size() : 0; }
};

// Evaluates the mask at time 0 and copies all of it out, so the result stays valid through later
// edits and undos. No record, or a failed evaluation, gives an empty result, the same as a mask
// without paths.
MaskSeen Mask(tEVENT* e)
{
    MaskSeen out;
    tPANCROP* r = Event_GetPanCrop(e, 0);
    tPANCROPMASKKEY key;
    if (!r || NK_FAILED(PanCrop_EvalMaskKey(r, 0, nullptr, &key, nullptr, nullptr)))
        return out;
    for (CMaskPath* p = key.pShape ? MaskShape_FirstPath(key.pShape) : nullptr; p; p = MaskShape_NextPath(p)) {
        out.paths.emplace_back();
        out.ins.emplace_back();
        out.outs.emplace_back();
        out.kinds.emplace_back();
        // The walk is bounded by the path's point count, so it stops after the last point whether
        // or not the next pointer of a closed path leads back to the first.
        int32_t n = p->points.count;
        for (CMaskPoint* q = MaskPath_FirstPoint(p); q && n-- > 0; q = MaskPoint_Next(q)) {
            out.paths.back().push_back(q->anchor);
            out.ins.back().push_back({q->in.x, q->in.y});
            out.outs.back().push_back({q->out.x, q->out.y});
            out.kinds.back().push_back(q->kind);
        }
        out.closed.push_back(MaskPath_IsClosed(p));
        out.feather.push_back(p->feather);
        out.modes.push_back(p->mode);
    }
    // The evaluated key holds a shape of its own, which has to be released once its points have
    // been copied. The early return above leaves before there is anything to release.
    PanCropMaskKey_Release(&key);
    return out;
}

// Adds what is needed to edit masks: switching the window to the mask list, clicking at source
// pixels and fetching the events again.
class PanCropMaskTest : public PanCropWindowTest {
protected:
    void OpenInMaskMode()
    {
        OpenFromMenu(first_);
        const StripDriver d{PanCropWnd_GetStrip()};
        // A click in the Mask row makes the mask the edited list. The strip's cursor is then set
        // to 0, so that whatever the click did to it, the edits go to the key at the event's
        // start, the one Mask reads back.
        d.Click(d.Area().left + 5, d.Y(1));
        ASSERT_EQ(PANCROPLIST_MASK, Event_GetPanCrop(first_, 1)->nCurrentList);
        KeyframeStrip_SetCursorTime(d.strip, 0, 0);
        Pump();
    }
    // A source pixel in the workspace.
    POINT Src(double x, double y)
    {
        // Unlike At, each axis uses its own scale, because mask points are in source pixels, which
        // need not be square.
        tPANCROPVIEW v = {};
        EXPECT_EQ(1, PanCropWs_GetView(&v));
        return {static_cast<LONG>(std::lround(v.originX + v.scaleX * x)),
                static_cast<LONG>(std::lround(v.originY + v.scaleY * y))};
    }
    // The key flags go into the messages themselves, so Ctrl is passed as MK_CONTROL without
    // touching the keyboard's state.
    void Click(POINT p, WPARAM keys = 0)
    {
        SendMessageW(Ws(), WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y));
        SendMessageW(Ws(), WM_LBUTTONUP, keys, MAKELPARAM(p.x, p.y));
        Pump();
    }
    void Refind()
    {
        first_ = Track_GetEvent(track_, 0);
        second_ = Track_GetEvent(track_, 1);
    }
};

TEST_F(PanCropMaskTest, CtrlClicksPlaceAndCloseAPathThatMasksTheFrameEachOneStep)
{
    // Rendered before the window is opened, so it is the picture without any mask and without
    // anything opening might have added.
    const auto plain = Frame(10);
    OpenInMaskMode();
    const POINT a = Src(32, 18), b = Src(96, 18), c = Src(64, 54);
    EXPECT_EQ(PCMHIT_SPACE, PanCropWs_MaskHitTest(a.x, a.y));
    const uint32_t steps = UndoCount();
    // Without Ctrl a click in the workspace makes nothing.
    Click(a);
    EXPECT_EQ(0u, Mask(first_).paths.size());
    Click(a, MK_CONTROL);
    Click(b, MK_CONTROL);
    Click(c, MK_CONTROL);
    // Three accepted clicks, three steps; the earlier click without Ctrl must not have added one.
    EXPECT_EQ(steps + 3, UndoCount()) << "each point one step";
    MaskSeen m = Mask(first_);
    ASSERT_EQ(1u, m.paths.size());
    ASSERT_EQ(3u, m.Points(0));
    // A click is rounded to a workspace pixel, so a stored point may be off by about one pixel
    // divided by the zoom.
    EXPECT_NEAR(96, m.paths[0][1].x, 1.0 / Zoom() + 1e-9);
    EXPECT_NEAR(18, m.paths[0][1].y, 1.0 / Zoom() + 1e-9);
    EXPECT_FALSE(m.closed[0]);
    EXPECT_FALSE(Event_GetPanCrop(first_, 0)->dwFlags & PCF_MASKENABLED);
    EXPECT_EQ(plain, Frame(10)) << "an open path masks nothing";
    // Ctrl+click on the first point, the last one selected: the path closes and the mask is on.
    EXPECT_EQ(PCMHIT_ANCHOR, PanCropWs_MaskHitTest(a.x, a.y));
    Click(a, MK_CONTROL);
    m = Mask(first_);
    ASSERT_EQ(1u, m.paths.size());
    EXPECT_TRUE(m.closed[0]);
    // Closing the path switches the mask on within the same step, so the count is the three points
    // plus one, and a single undo opens the path and brings the unmasked picture back.
    EXPECT_TRUE(Event_GetPanCrop(first_, 0)->dwFlags & PCF_MASKENABLED);
    EXPECT_EQ(steps + 4, UndoCount());
    const auto masked = Frame(10);
    EXPECT_NE(plain, masked);
    Command(ID_EDIT_UNDO);
    Refind();
    EXPECT_FALSE(Mask(first_).closed[0]);
    EXPECT_EQ(plain, Frame(10));
    Command(ID_EDIT_REDO);
    Refind();
    EXPECT_EQ(masked, Frame(10));
}

// The split tangent tool drags a handle free of its opposite, one step; the zoom tool zooms in on
// a click and out on a right click about the clicked point, within 12.5 % and 800 %, and is no edit.
TEST_F(PanCropMaskTest, TheSplitTangentAndZoomToolsDoWhatTheirButtonsSay)
{
    OpenInMaskMode();
    Click(Src(32, 18), MK_CONTROL);
    // A new point dragged before release gets mirrored handles.
    const POINT b = Src(96, 18);
    // The press places the point and the moves, 5 pixels at a time down to 20, pull its handles
    // before the release. Placing and pulling are one action of the mouse.
    SendMessageW(Ws(), WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(b.x, b.y));
    for (int i = 1; i <= 4; ++i)
        SendMessageW(Ws(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(b.x, b.y + 5 * i));
    SendMessageW(Ws(), WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y + 20));
    Pump();
    MaskSeen m = Mask(first_);
    ASSERT_EQ(2u, m.Points(0));
    const tMASKXY in = m.ins[0][1], out = m.outs[0][1];
    ASSERT_GT(std::fabs(out.y - 18), 1.0) << "the drag pulled a handle";
    // The anchor is the midpoint of the two handles, so their y values add up to twice the
    // anchor's, about 36 for an anchor at 18.
    EXPECT_NEAR(2 * m.paths[0][1].y, in.y + out.y, 1e-6) << "mirrored about the anchor";
    HWND main = PanCropWnd_GetMain(), tb = PanCropWnd_GetToolbar();
    SendMessageW(main, WM_COMMAND, PCCMD_TOOL_SPLIT, 0);
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONCHECKED, PCCMD_TOOL_SPLIT, 0));
    const POINT handle = Src(out.x, out.y);
    ASSERT_EQ(PCMHIT_OUT, PanCropWs_MaskHitTest(handle.x, handle.y));
    uint32_t steps = UndoCount();
    // The handle hangs below the anchor; it is dragged sideways so that a change of the opposite
    // one could be told from the mirrored positions made before.
    DragBy(handle, 16, 0);
    EXPECT_EQ(steps + 1, UndoCount());
    m = Mask(first_);
    EXPECT_GT(m.outs[0][1].x, out.x + 1) << "the handle moved";
    EXPECT_NEAR(in.x, m.ins[0][1].x, 1e-9) << "its opposite stayed";
    EXPECT_NEAR(in.y, m.ins[0][1].y, 1e-9);
    // The point remembers that its handles are split, otherwise the next drag of one would pull
    // the other along again.
    EXPECT_EQ(MASKPOINT_FREE, m.kinds[0][1]);
    // In empty space the tool makes no path.
    Click(Src(64, 60));
    EXPECT_EQ(1u, Mask(first_).paths.size());

    // The zoom tool: the clicked source point comes to the centre at twice the zoom.
    SendMessageW(main, WM_COMMAND, PCCMD_TOOL_ZOOM, 0);
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONCHECKED, PCCMD_TOOL_ZOOM, 0));
    EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONCHECKED, PCCMD_TOOL_SPLIT, 0));
    steps = UndoCount();
    // The starting zoom depends on the size the workspace was given, so the test compares with its
    // double and not with a fixed number.
    const double z = Zoom();
    const MaskSeen before = Mask(first_);
    Click(Src(40, 20));
    EXPECT_NEAR(2 * z, Zoom(), 1e-9);
    RECT c;
    GetClientRect(Ws(), &c);
    // Src reads the view again, so this is where the clicked point is after the zoom. The
    // tolerance of 1.5 pixels covers the halving of an odd size and the rounding of the point.
    const POINT centre = Src(40, 20);
    EXPECT_NEAR(c.right / 2, centre.x, 1.5);
    EXPECT_NEAR(c.bottom / 2, centre.y, 1.5);
    SendMessageW(Ws(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
    SendMessageW(Ws(), WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
    Pump();
    EXPECT_NEAR(z, Zoom(), 1e-9);
    for (int i = 0; i < 10; ++i)
        Click({c.right / 2, c.bottom / 2});
    // Each click doubles the zoom until it is held at 8, or 800 %, so ten are more than enough
    // from any normal start.
    EXPECT_DOUBLE_EQ(8, Zoom());
    for (int i = 0; i < 12; ++i) {
        // The release of the right button is what zooms out. From 8 it takes six halvings to reach
        // 0.125, and the other six clicks have to leave it there.
        SendMessageW(Ws(), WM_RBUTTONUP, 0, MAKELPARAM(c.right / 2, c.bottom / 2));
    }
    EXPECT_DOUBLE_EQ(0.125, Zoom());
    EXPECT_EQ(steps, UndoCount()) << "zooming is no edit";
    EXPECT_EQ(before.paths[0][1].x, Mask(first_).paths[0][1].x);
    EXPECT_EQ(before.outs[0][1].y, Mask(first_).outs[0][1].y);
    // D steps through the five tools in mask mode.
    SendMessageW(Ws(), WM_KEYDOWN, 'D', 1);
    // The zoom tool was active, so the D key goes round from it to the normal tool.
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONCHECKED, PCCMD_TOOL_NORMAL, 0));
    PanCropWnd_SetMaskTool(PCMTOOL_NORMAL);
}

TEST_F(PanCropMaskTest, AnchorsDragSegmentsTakeNewAnchorsAndDeleteRemovesThem)
{
    // The four clicks below place three points and then return to the first, which closes the path
    // and turns the mask on. Their positions are worked out before the first click, so the view
    // must not move while they are made.
    OpenInMaskMode();
    for (POINT p : {Src(32, 18), Src(96, 18), Src(64, 54), Src(32, 18)})
        Click(p, MK_CONTROL);
    ASSERT_TRUE(Mask(first_).closed.at(0));
    const auto masked = Frame(10);
    const double z = Zoom();
    // A plain click in the workspace deselects; one on an anchor selects it alone and its drag
    // moves it, one step.
    Click(Src(120, 65));
    uint32_t steps = UndoCount();
    // The point as stored is the base for the check, not the 96, 18 that was aimed at. The
    // rounding of the click is thus out of the way and the tolerance can be 1e-6.
    const tMASKXY was = Mask(first_).paths[0][1];
    DragBy(Src(96, 18), 12, 8);
    EXPECT_EQ(steps + 1, UndoCount());
    MaskSeen m = Mask(first_);
    EXPECT_NEAR(was.x + 12 / z, m.paths[0][1].x, 1e-6);
    EXPECT_NEAR(was.y + 8 / z, m.paths[0][1].y, 1e-6);
    EXPECT_NEAR(32, m.paths[0][0].x, 1.0 / z + 1e-9) << "the other anchors stay";
    const auto moved = Frame(10);
    EXPECT_NE(masked, moved);
    Command(ID_EDIT_UNDO);
    Refind();
    EXPECT_EQ(masked, Frame(10));
    EXPECT_NEAR(96, Mask(first_).paths[0][1].x, 1.0 / z + 1e-9);
    Command(ID_EDIT_REDO);
    Refind();
    EXPECT_EQ(moved, Frame(10));
    // Leaves the triangle undragged for the part below, whose midpoint depends on the original
    // corners.
    Command(ID_EDIT_UNDO);
    Refind();
    // Ctrl+click on the middle of the straight segment from the last point back to the first
    // inserts an anchor on it.
    const POINT mid = Src(48, 36);
    ASSERT_EQ(PCMHIT_SEGMENT, PanCropWs_MaskHitTest(mid.x, mid.y));
    steps = UndoCount();
    Click(mid, MK_CONTROL);
    EXPECT_EQ(steps + 1, UndoCount());
    m = Mask(first_);
    ASSERT_EQ(4u, m.Points(0));
    EXPECT_NEAR(48, m.paths[0][3].x, 1.0);
    EXPECT_NEAR(36, m.paths[0][3].y, 1.0);
    // Delete takes the selected new anchor; Select All and Delete take the path and the mask goes.
    HWND ws = Ws();
    // The inserted anchor is left selected, so Delete takes that one and the triangle is back.
    SendMessageW(ws, WM_KEYDOWN, VK_DELETE, 1);
    Pump();
    EXPECT_EQ(3u, Mask(first_).Points(0));
    SendMessageW(PanCropWnd_GetMain(), WM_COMMAND, PCCMD_MASK_SELECTALL, 0);
    SendMessageW(ws, WM_KEYDOWN, VK_DELETE, 1);
    Pump();
    EXPECT_EQ(0u, Mask(first_).paths.size());
    // The insertion, the deletion of one anchor and the deletion of the whole path. A single undo
    // therefore brings back the triangle and not the four-point path.
    EXPECT_EQ(steps + 3, UndoCount());
    PanCropWnd_SetMaskTool(PCMTOOL_NORMAL);
    Command(ID_EDIT_UNDO);
    Refind();
    EXPECT_EQ(3u, Mask(first_).Points(0));
}

TEST_F(PanCropMaskTest, ModeFeatherAndTheDeletionToolChangeThePathsAsOneStepEach)
{
    OpenInMaskMode();
    for (POINT p : {Src(32, 18), Src(96, 18), Src(64, 54), Src(32, 18)})
        Click(p, MK_CONTROL);
    const auto positive = Frame(10);
    uint32_t steps = UndoCount();
    // The mode commands are laid out in the order of the modes, so the command is the first id
    // plus the mode.
    SendMessageW(PanCropWnd_GetMain(), WM_COMMAND, PCCMD_MASK_MODE + int(MASKMODE_NEGATIVE), 0);
    Pump();
    EXPECT_EQ(MASKMODE_NEGATIVE, Mask(first_).modes.at(0));
    EXPECT_EQ(steps + 1, UndoCount());
    const auto negative = Frame(10);
    EXPECT_NE(positive, negative);
    // Without a feather type the Feather row is greyed; with one it takes percent, held to 50.
    EXPECT_EQ(L"Negative", FieldText(PCPROP_MODE));
    EXPECT_EQ(L"None", FieldText(PCPROP_FEATHERTYPE));
    EXPECT_TRUE(Greyed(PCPROP_FEATHER));
    // The index is the place in the row's list, where "None" comes first and "Out" second.
    Choose(PCPROP_FEATHERTYPE, 1);
    EXPECT_EQ(L"Out", FieldText(PCPROP_FEATHERTYPE));
    EXPECT_FALSE(Greyed(PCPROP_FEATHER));
    Type(PCPROP_FEATHER, 10);
    // The row takes percent and the path stores a fraction: 10 becomes 0.1, and 80 is held to 0.5.
    // The steps so far are the mode, the feather type and the feather.
    EXPECT_NEAR(0.1, Mask(first_).feather.at(0), 1e-9);
    EXPECT_EQ(steps + 3, UndoCount());
    EXPECT_NE(negative, Frame(10));
    Type(PCPROP_FEATHER, 80);
    EXPECT_NEAR(0.5, Mask(first_).feather.at(0), 1e-9);
    Type(PCPROP_FEATHER, 10);
    // Read again here, because the two feather values typed since have added steps of their own.
    steps = UndoCount();
    // The deletion tool: a click on an anchor takes its whole path.
    PanCropWnd_SetMaskTool(PCMTOOL_DELETE);
    // Clicking one corner of the triangle is enough to remove all three points, as one step that
    // one undo reverses.
    Click(Src(96, 18));
    EXPECT_EQ(0u, Mask(first_).paths.size());
    EXPECT_EQ(steps + 1, UndoCount());
    PanCropWnd_SetMaskTool(PCMTOOL_NORMAL);
    Command(ID_EDIT_UNDO);
    Refind();
    EXPECT_EQ(1u, Mask(first_).paths.size());
}

TEST_F(TrackMotionWindowTest, ToolbarConstraintsShapeDragsAndBoxCommandsAreOneStepEach)
{
    Open();
    HWND tb = TrackMotionWnd_GetToolbar(), main = TrackMotionWnd_GetMain();
    ASSERT_NE(nullptr, tb);
    const double a = double(kW) / kH, s = Scale();
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONCHECKED, TMCMD_OPT_ROTATE, 0));
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONCHECKED, TMCMD_OPT_UNIFORM, 0));
    // Without rotation the ring is no handle; with Y locked a move stays horizontal.
    SendMessageW(main, WM_COMMAND, TMCMD_OPT_ROTATE, 0);
    SendMessageW(main, WM_COMMAND, TMCMD_OPT_LOCKMOVEY, 0);
    EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONCHECKED, TMCMD_OPT_ROTATE, 0));
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONCHECKED, TMCMD_OPT_LOCKMOVEY, 0));
    // The same point just above the box that turns it by default now hits nothing.
    EXPECT_EQ(TMHIT_NONE, TrackMotionWs_HitTest(TrackMotionWs_ToWorkspace(0, 1.1).x, TrackMotionWs_ToWorkspace(0, 1.1).y));
    const POINT from = TrackMotionWs_ToWorkspace(0.3, 0.3);
    // Dragged right and up by the same amount. With Y locked the vertical part is dropped before
    // it reaches the box, so the Y centre is compared exactly.
    DragFromTo(from, {from.x + 30, from.y - 30});
    EXPECT_NEAR(30 / s, Box().centre.x, 0.01);
    EXPECT_DOUBLE_EQ(0, Box().centre.y);
    // Sized from a corner, not about the centre: the opposite corner stays put.
    SendMessageW(main, WM_COMMAND, TMCMD_OPT_ABOUTCENTRE, 0);
    const tBOUNDINGEDITBOX before = Box();
    // Size runs from the centre to the edge, so centre minus size is the left side, and centre
    // plus size the top, as y points up. These two must not move while the bottom right corner is
    // dragged.
    const double left = before.centre.x - before.size.x, top = before.centre.y + before.size.y;
    // The corner goes halfway to the centre, a quarter of the full width. The opposite corner
    // holds, so the full width shrinks to three quarters and the stored half size with it: 1.78
    // becomes 1.33. Whole pixels explain the tolerance of 2 / s.
    DragFromTo(TrackMotionWs_ToWorkspace(before.centre.x + before.size.x, before.centre.y - before.size.y),
               TrackMotionWs_ToWorkspace(before.centre.x + before.size.x / 2, before.centre.y - before.size.y / 2));
    const tBOUNDINGEDITBOX sized = Box();
    EXPECT_NEAR(left, sized.centre.x - sized.size.x, 2.0 / s);
    EXPECT_NEAR(top, sized.centre.y + sized.size.y, 2.0 / s);
    EXPECT_NEAR(before.size.x * 0.75, sized.size.x, 2.0 / s);
    // The box menu's commands, each one step.
    struct Case {
        int32_t command;
        std::function<void(const tBOUNDINGEDITBOX&)> check;
    };
    // These run one after another with no undo between them, so their order matters: the square is
    // made from the flipped box and may keep its sign, which is why its sides are compared without
    // it. The last command restores the full frame from all of that.
    const Case cases[] = {
        {TMCMD_FLIPH, [&](const tBOUNDINGEDITBOX& b) { EXPECT_DOUBLE_EQ(-sized.size.x, b.size.x); }},
        {TMCMD_SQUARE, [&](const tBOUNDINGEDITBOX& b) { EXPECT_DOUBLE_EQ(std::fabs(b.size.x), std::fabs(b.size.y)); }},
        {TMCMD_RESTORECENTER, [&](const tBOUNDINGEDITBOX& b) { EXPECT_DOUBLE_EQ(0, b.centre.x); }},
        {TMCMD_RESTOREBOX, [&](const tBOUNDINGEDITBOX& b) {
             EXPECT_NEAR(a, b.size.x, 1e-9);
             EXPECT_NEAR(1, b.size.y, 1e-9);
         }},
    };
    for (const Case& c : cases) {
        const uint32_t steps = UndoCount();
        SendMessageW(main, WM_COMMAND, c.command, 0);
        Pump();
        EXPECT_EQ(steps + 1, UndoCount()) << c.command;
        track_ = *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, 0));
        c.check(Box());
    }
}

// A track that composites in 3D is edited in the model views: each drag there is one undo step the
// rendered frame shows, and a drag that Escape cancels leaves nothing behind.
TEST_F(TrackMotionWindowTest, A3DTrackIsEditedInItsModelViewsOneStepPerDrag)
{
    // Through the lane's mode list, whose first entry is 3D Source Alpha; it converts the motion.
    ASSERT_EQ(NK_S_OK, Track_SetCompositeMode(track_, 0, 0, 0));
    // Setting the mode through the list's entry also converts the motion to 3D, which writing the
    // number alone would not do.
    ASSERT_EQ(12, track_->block.video.composite.nMode);
    Open();
    ASSERT_TRUE(PumpUntil([] { return TrackMotionWnd_Is3D(); }));
    // Layout (5): Top, Front, Right and Perspective.
    SendMessageW(TrackMotionWnd_GetMain(), WM_COMMAND, TMCMD_LAYOUT0 + 5, 0);
    // Views are numbered by pane, and in this layout Front is the second. It looks straight at the
    // picture, so horizontal and vertical mouse moves are x and y of the box.
    HWND front = TrackMotionWnd_GetView(1);
    ASSERT_NE(nullptr, front);
    RECT c;
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(front) && GetClientRect(front, &c) && c.bottom > 60; }));
    EXPECT_FALSE(IsWindowVisible(Ws())) << "the 2D workspace makes way";
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(IsWindowVisible(TrackMotionWnd_GetView(i))) << i;
    const double a = double(kW) / kH;
    // Converts a point given relative to the box, where 1, -1 is its lower right corner, to client
    // pixels of the Front view. Asked for at the time of the drag, it follows the box wherever it
    // is then.
    auto at = [&](double x, double y) {
        POINT p = {};
        EXPECT_TRUE(ModelView_BoxPointToClient(front, x, y, 0, &p));
        return p;
    };
    // The move without a button comes first, so that the view knows what is under the mouse before
    // the press. The path needs at least one point. A cancelled drag ends with Escape and gets no
    // release, so the view has to give up the mouse capture by itself.
    auto drag = [&](std::vector<POINT> path, bool cancel = false) {
        SendMessageW(front, WM_MOUSEMOVE, 0, MAKELPARAM(path[0].x, path[0].y));
        SendMessageW(front, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(path[0].x, path[0].y));
        for (size_t i = 1; i < path.size(); ++i)
            SendMessageW(front, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(path[i].x, path[i].y));
        if (cancel)
            SendMessageW(front, WM_KEYDOWN, VK_ESCAPE, 0);
        else
            SendMessageW(front, WM_LBUTTONUP, 0, MAKELPARAM(path.back().x, path.back().y));
        Pump();
    };
    // Five points including both ends; the first is where the drag presses the button.
    auto line = [](POINT from, int dx, int dy) {
        std::vector<POINT> p;
        for (int i = 0; i <= 4; ++i)
            p.push_back({from.x + dx * i / 4, from.y + dy * i / 4});
        return p;
    };
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::function<void(const tBOUNDINGEDITBOX&)> check;
    };
    const Case cases[] = {
        {"a corner", [&] { drag(line(at(1, -1), -12, -12)); },
         [&](const tBOUNDINGEDITBOX& b) {
             // The exact size depends on the view's scale, so the corner is just required to have
             // come in noticeably on both axes.
             EXPECT_LT(b.size.x, a - 0.05);
             EXPECT_LT(b.size.y, 0.95);
         }},
        {"a move", [&] { drag(line(at(0.5, 0.5), 30, -15)); },
         [&](const tBOUNDINGEDITBOX& b) {
             EXPECT_GT(b.centre.x, 0.1);
             EXPECT_GT(b.centre.y, 0.05);
             EXPECT_NEAR(a, b.size.x, 1e-9);
         }},
        {"a turn of the z ring",
         [&] {
             std::vector<POINT> path;
             for (int i = 0; i <= 8; ++i) {
                 POINT p;
                 // Nine points on the ring around axis 2, from 45 to 135 degrees. That is a
                 // quarter turn; its sign depends on the view's direction, so the check ignores
                 // it.
                 ModelView_RingPointToClient(front, 2, kPi / 4 + kPi / 2 * i / 8, &p);
                 path.push_back(p);
             }
             drag(path);
         },
         [&](const tBOUNDINGEDITBOX& b) { EXPECT_NEAR(kPi / 2, std::fabs(b.rotation.z), 0.05); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto before = Frame(10);
        const tBOUNDINGEDITBOX old = Box();
        const uint32_t steps = UndoCount();
        k.edit();
        EXPECT_EQ(steps + 1, UndoCount()) << "one step";
        k.check(Box());
        const tBOUNDINGEDITBOX edited = Box();
        const auto after = Frame(10);
        ASSERT_FALSE(after.empty());
        EXPECT_NE(before, after) << "the frame shows the edit";
        tBOUNDINGEDITBOX shown;
        // The drag was made in the Front view; the Top view is asked for its box to show that the
        // change reached the others.
        ASSERT_EQ(NK_S_OK, ModelView_GetBox(TrackMotionWnd_GetView(0), &shown));
        EXPECT_DOUBLE_EQ(Box().centre.x, shown.centre.x) << "the other views show the new box";
        Command(ID_EDIT_UNDO);
        track_ = *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, 0));
        EXPECT_EQ(before, Frame(10)) << "undo";
        EXPECT_DOUBLE_EQ(old.centre.x, Box().centre.x);
        EXPECT_DOUBLE_EQ(old.size.x, Box().size.x);
        EXPECT_DOUBLE_EQ(old.rotation.z, Box().rotation.z);
        Command(ID_EDIT_REDO);
        track_ = *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, 0));
        EXPECT_DOUBLE_EQ(edited.centre.x, Box().centre.x) << "redo";
        EXPECT_DOUBLE_EQ(edited.size.x, Box().size.x);
        EXPECT_DOUBLE_EQ(edited.rotation.z, Box().rotation.z);
        EXPECT_EQ(after, Frame(10)) << "the redone frame is the edited one, byte for byte";
        // Brings the box back to where the next case, and the cancelled drag after the loop, start
        // from.
        Command(ID_EDIT_UNDO);
        track_ = *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, 0));
    }
    const uint32_t steps = UndoCount();
    const tBOUNDINGEDITBOX old = Box();
    drag(line(at(0.5, 0.5), 40, 0), true);
    EXPECT_EQ(steps, UndoCount()) << "a cancelled drag is no step";
    EXPECT_DOUBLE_EQ(old.centre.x, Box().centre.x);
    // With the capture left behind, later mouse messages would still go to the view.
    EXPECT_EQ(nullptr, GetCapture());
}

// The toolbar's tools and options, and presets saved in a store of the test's own.
class PanCropPresetTest : public PanCropMaskTest {
protected:
    void SetUp() override
    {
        // The window does not exist yet when the store is set, so its first list of presets is
        // read from here. The store is deleted before it is opened, in case an earlier run stopped
        // before its own clean-up.
        PanCropMaskTest::SetUp();
        NkMetric_DeleteStore(L"TovinPanCropPresetTest", 0x5000086, nullptr);
        ASSERT_EQ(0, NkMetric_Open(&store_, L"TovinPanCropPresetTest", 0x5000086, nullptr));
        PanCropWnd_SetPresetStore(store_);
    }
    void TearDown() override
    {
        // The base closes the window first, so nothing uses the store any more when it is
        // withdrawn and closed. It is deleted last, since it has to be closed before that.
        PanCropMaskTest::TearDown();
        PanCropWnd_SetPresetStore(nullptr);
        NkMetric_Close(store_);
        NkMetric_DeleteStore(L"TovinPanCropPresetTest", 0x5000086, nullptr);
    }
    // Hides the base's Choose for property rows. Setting the selection of a combo box by message
    // does not notify its parent, so the notification a user's choice would cause is sent by hand.
    void Choose(int index)
    {
        HWND combo = PanCropWnd_GetPresetCombo();
        SendMessageW(combo, CB_SETCURSEL, index, 0);
        SendMessageW(PanCropWnd_GetMain(), WM_COMMAND, MAKEWPARAM(PCID_PRESETS, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
        Pump();
    }
    std::wstring ComboText()
    {
        wchar_t text[260] = L"";
        GetWindowTextW(PanCropWnd_GetPresetCombo(), text, 260);
        return text;
    }
    HNKMETRIC store_ = nullptr;
};

TEST_F(PanCropPresetTest, ToolbarButtonsSetToolsOptionsAndTheMoveConstraint)
{
    OpenFromMenu(first_);
    HWND tb = PanCropWnd_GetToolbar(), main = PanCropWnd_GetMain();
    ASSERT_NE(nullptr, tb);
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONCHECKED, PCCMD_LOCKASPECT, 0));
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONHIDDEN, PCCMD_TOOL_ADD, 0)) << "mask tools only in mask mode";
    // The move button goes round free, X only, Y only; X keeps a drag horizontal.
    SendMessageW(main, WM_COMMAND, PCCMD_MOVEFREE, 0);
    // Each button stands for the constraint in force, and pressing it goes on to the next one. The
    // command named after the free move therefore leads to X only, and its button gives way to the
    // X one.
    EXPECT_EQ(PCMOVE_XONLY, PanCropWnd_GetMoveConstraint());
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONHIDDEN, PCCMD_MOVEFREE, 0));
    EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONHIDDEN, PCCMD_MOVEX, 0));
    DragBy(At(kW / 4, kH / 4), 20, 15);
    EXPECT_DOUBLE_EQ(kH / 2.0, Key(first_).dCentreY);
    EXPECT_NE(kW / 2.0, Key(first_).dCentreX);
    SendMessageW(main, WM_COMMAND, PCCMD_MOVEX, 0);
    // Two more presses, from X only to Y only and from there back to free.
    SendMessageW(main, WM_COMMAND, PCCMD_MOVEY, 0);
    EXPECT_EQ(PCMOVE_FREE, PanCropWnd_GetMoveConstraint());
    // In mask mode the deletion tool is a button; back in position mode the tool is the normal one.
    const StripDriver d{PanCropWnd_GetStrip()};
    // Mask mode is entered by clicking its row on the strip; the click on row 0 further down
    // leaves it again, and with it the creation tool.
    d.Click(d.Area().left + 5, d.Y(1));
    KeyframeStrip_SetCursorTime(d.strip, 0, 0);
    Pump();
    EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONHIDDEN, PCCMD_TOOL_DELETE, 0));
    SendMessageW(main, WM_COMMAND, PCCMD_TOOL_ADD, 0);
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONCHECKED, PCCMD_TOOL_ADD, 0));
    // The creation tool makes points without Ctrl.
    Click(Src(30, 30));
    EXPECT_EQ(1u, Mask(first_).Points(0));
    d.Click(d.Area().left + 5, d.Y(0));
    Pump();
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONCHECKED, PCCMD_TOOL_NORMAL, 0));
}

TEST_F(PanCropPresetTest, BuiltInAndSavedPresetsReplaceTheKeyAsOneStepAndDeleteMovesTheRestDown)
{
    OpenFromMenu(first_);
    EXPECT_EQ(L"(Default)", ComboText());
    // 16:9 on a 128 x 72 source: the whole frame already; 4:3 the largest centred 96 x 72 box.
    uint32_t steps = UndoCount();
    Choose(2);
    EXPECT_EQ(steps + 1, UndoCount());
    // The largest 4:3 box in the source uses the full height: 72 x 4 / 3 = 96.
    EXPECT_DOUBLE_EQ(96, Key(first_).dWidth);
    EXPECT_DOUBLE_EQ(72, Key(first_).dHeight);
    EXPECT_EQ(L"(Untitled)", ComboText()) << "only the default key is recognised";
    // A moved box saved under two names; the built-in names are refused.
    DragBy(At(kW / 2, kH / 2 + 10), 16, 0);
    // The drag starts 10 source pixels below the middle, inside the box but clear of the rotation
    // centre's handle, so it moves the box.
    const tPANCROPKEY saved = Key(first_);
    EXPECT_EQ(kAccessDeniedForTest, PanCropWnd_SavePresetAs(L"(Default)"));
    ASSERT_EQ(NK_S_OK, PanCropWnd_SavePresetAs(L"Left"));
    ASSERT_EQ(NK_S_OK, PanCropWnd_SavePresetAs(L"Also left"));
    // Five built-in presets and the two stored ones, which start at index 5.
    EXPECT_EQ(7, SendMessageW(PanCropWnd_GetPresetCombo(), CB_GETCOUNT, 0, 0));
    // On the other event the stored preset gives the same box, one step.
    OpenFromMenu(second_);
    steps = UndoCount();
    Choose(5);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_NEAR(saved.dCentreX, Key(second_).dCentreX, 1e-9);
    EXPECT_NEAR(saved.dWidth, Key(second_).dWidth, 1e-9);
    // The default preset is chosen from the moved key, so the centre going back to 64 shows that a
    // preset replaces the key and does not add to it.
    Choose(0);
    EXPECT_DOUBLE_EQ(kW / 2.0, Key(second_).dCentreX);
    // Deleting the first stored preset moves the second into its place.
    EXPECT_EQ(kAccessDeniedForTest, PanCropWnd_DeletePreset(1));
    ASSERT_EQ(NK_S_OK, PanCropWnd_DeletePreset(5));
    ASSERT_EQ(6, SendMessageW(PanCropWnd_GetPresetCombo(), CB_GETCOUNT, 0, 0));
    wchar_t name[64] = L"";
    SendMessageW(PanCropWnd_GetPresetCombo(), CB_GETLBTEXT, 5, reinterpret_cast<LPARAM>(name));
    EXPECT_STREQ(L"Also left", name);
}

TEST_F(PanCropPresetTest, AMaskSavedAsAPresetLandsOnAnotherEventInProportion)
{
    OpenInMaskMode();
    for (POINT p : {Src(32, 18), Src(96, 18), Src(64, 54), Src(32, 18)})
        Click(p, MK_CONTROL);
    // Read from the model, with the rounding of the clicks in it, so that the copy on the other
    // event can be compared to 1e-9.
    const MaskSeen made = Mask(first_);
    ASSERT_EQ(3u, made.Points(0));
    ASSERT_EQ(NK_S_OK, PanCropWnd_SavePresetAs(L"Triangle"));
    OpenFromMenu(second_);
    const StripDriver d{PanCropWnd_GetStrip()};
    d.Click(d.Area().left + 5, d.Y(1));
    KeyframeStrip_SetCursorTime(d.strip, 0, 0);
    Pump();
    // (Default) and the one just saved. Stored mask presets thus start at index 1, where in
    // position mode they start at 5.
    ASSERT_EQ(2, SendMessageW(PanCropWnd_GetPresetCombo(), CB_GETCOUNT, 0, 0)) << "the mask list has its own presets";
    const uint32_t steps = UndoCount();
    Choose(1);
    EXPECT_EQ(steps + 1, UndoCount());
    const MaskSeen got = Mask(second_);
    ASSERT_EQ(3u, got.Points(0));
    // Both events use the same clip, so the proportional scaling has a factor of 1 and the points
    // come over unchanged.
    EXPECT_NEAR(made.paths[0][1].x, got.paths[0][1].x, 1e-9);
    EXPECT_TRUE(got.closed[0]);
    Choose(0);
    EXPECT_EQ(0u, Mask(second_).paths.size()) << "(Default) is no mask";
}

} // namespace

// The Track Motion window's layouts, splitters and view menus, on a 3D track, with layouts kept
// in a store of the test's own.
struct tMENUITEMSEEN {
    // One entry of a menu as the hook below found it, copied so that it can be checked after the
    // menu is gone.
    int32_t id;
    std::wstring text;
    bool checked;
};
std::vector<tMENUITEMSEEN> s_MenuSeen;
// The command the next menu is to be answered with; 0 stands for a menu closed without a choice.
// It keeps its value from menu to menu, so a test sets it before each one it opens.
int32_t s_MenuAnswer = 0;
int32_t __cdecl AnswerMenu(HMENU menu)
{
    // Stands in for the popup menu: the entries are written down and the prepared answer is
    // returned at once, so no menu is shown and nothing waits for a user. The list holds the last
    // menu alone.
    s_MenuSeen.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = L"";
        MENUITEMINFOW mi = {sizeof mi};
        mi.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
        mi.dwTypeData = text;
        mi.cch = 128;
        GetMenuItemInfoW(menu, i, TRUE, &mi);
        // Separators are left out, so the counts and indexes the tests use are those of real
        // entries.
        if (!(mi.fType & MFT_SEPARATOR))
            s_MenuSeen.push_back({static_cast<int32_t>(mi.wID), text, (mi.fState & MFS_CHECKED) != 0});
    }
    return s_MenuAnswer;
}

// Runs the window on a 3D track with its layouts kept in a store of the test's own, and answers
// its menus through AnswerMenu.
class TrackMotionLayoutTest : public TrackMotionWindowTest {
protected:
    void SetUp() override
    {
        TrackMotionWindowTest::SetUp();
        NkMetric_DeleteStore(L"TovinTrackMotionLayoutTest", 0x5000086, nullptr);
        ASSERT_EQ(0, NkMetric_Open(&store_, L"TovinTrackMotionLayoutTest", 0x5000086, nullptr));
        TrackMotionWnd_SetLayoutStore(store_);
        TrackMotionWnd_SetMenuHook(AnswerMenu);
        // The track's composite mode and the motion's own 3D state are two settings and have to
        // agree, so both are set here, directly and without an undo step. A test that goes back to
        // 2D has to change both as well.
        track_->block.video.composite.nMode = 12;
        TrackMotion_SetCompositeMode3D(&track_->block.video.motion, 1);
    }
    void TearDown() override
    {
        // Closing writes the layouts, so it has to happen while the test's store is still in use.
        // Then the hook and the program's own store are put back, the test's store is closed and
        // deleted, and the base frees the project.
        CloseWnd();
        TrackMotionWnd_SetMenuHook(nullptr);
        TrackMotionWnd_SetLayoutStore(g_hPrefStore);
        NkMetric_Close(store_);
        NkMetric_DeleteStore(L"TovinTrackMotionLayoutTest", 0x5000086, nullptr);
        TrackMotionWindowTest::TearDown();
    }
    void CloseWnd()
    {
        // Waits until the main window is really gone, so that a following Open3D makes a new one
        // and reads the store again.
        TrackMotionWnd_Close();
        EXPECT_TRUE(PumpUntil([] { return !TrackMotionWnd_GetMain(); }));
    }
    void Open3D()
    {
        Open();
        ASSERT_TRUE(PumpUntil([] { return TrackMotionWnd_Is3D(); }));
    }
    void Cmd(int32_t id)
    {
        SendMessageW(TrackMotionWnd_GetMain(), WM_COMMAND, id, 0);
        Pump();
    }
    // A pane's edges are fractions of the area shared by the views, from 0 to 1, and not pixels;
    // ViewRect gives the pixels.
    tTRACKMOTIONPANE Pane(int i)
    {
        tTRACKMOTIONPANE p = {};
        EXPECT_TRUE(TrackMotionWnd_GetPane(i, &p));
        return p;
    }
    // A view's rectangle in the main window's client pixels.
    RECT ViewRect(int i)
    {
        RECT r;
        GetWindowRect(TrackMotionWnd_GetView(i), &r);
        // Maps both corners from the screen to the main window, the coordinates in which DragMain
        // presses.
        MapWindowPoints(nullptr, TrackMotionWnd_GetMain(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // The splitters are bare parts of the main window between its child windows, so their messages
    // go to the main window. Ends by checking that the capture was released, which holds for every
    // drag made with it.
    void DragMain(POINT from, int dx, int dy)
    {
        HWND m = TrackMotionWnd_GetMain();
        SendMessageW(m, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        for (int i = 1; i <= 4; ++i)
            SendMessageW(m, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x + dx * i / 4, from.y + dy * i / 4));
        SendMessageW(m, WM_LBUTTONUP, 0, MAKELPARAM(from.x + dx, from.y + dy));
        Pump();
        EXPECT_EQ(nullptr, GetCapture());
    }
    std::wstring LayoutButtonText() { return ButtonText(TMCMD_LAYOUTBUTTON); }
    void NotifyFromView(int i, int code, int32_t a, int32_t b, int32_t c, int32_t d)
    {
        // Builds the notification a view sends its parent when its label or its background is
        // clicked. The view's control id is 1000 plus its index, which has to match in the header
        // and in wParam.
        tMODELVIEWNOTIFY n = {};
        n.hdr = {TrackMotionWnd_GetView(i), static_cast<UINT_PTR>(1000 + i), static_cast<UINT>(code)};
        n.data[0] = a, n.data[1] = b, n.data[2] = c, n.data[3] = d;
        SendMessageW(TrackMotionWnd_GetMain(), WM_NOTIFY, 1000 + i, reinterpret_cast<LPARAM>(&n));
        Pump();
    }
    HNKMETRIC store_ = nullptr;
};

TEST_F(TrackMotionLayoutTest, EachLayoutArrangesItsPanesAndTheChoiceIsKept)
{
    Open3D();
    struct Expect { int n; std::vector<std::pair<int32_t, RECT>> panes; };   // view, rectangle in percent
    // Views are listed in the order of the panes. The edges in layout 6 are rounded to whole
    // percent; the tolerance of 4 pixels below covers that and the gap the splitters take between
    // two views.
    const Expect table[] = {
        {1, {{MVV_PERSPECTIVE, {0, 0, 100, 100}}}},
        {2, {{MVV_TOP, {0, 0, 50, 100}}, {MVV_PERSPECTIVE, {50, 0, 100, 100}}}},
        {3, {{MVV_TOP, {0, 0, 100, 50}}, {MVV_PERSPECTIVE, {0, 50, 100, 100}}}},
        {4, {{MVV_TOP, {0, 0, 50, 50}}, {MVV_LEFT, {50, 0, 100, 50}}, {MVV_PERSPECTIVE, {0, 50, 100, 100}}}},
        {5, {{MVV_TOP, {0, 0, 50, 50}}, {MVV_FRONT, {50, 0, 100, 50}}, {MVV_RIGHT, {0, 50, 50, 100}},
             {MVV_PERSPECTIVE, {50, 50, 100, 100}}}},
        {6, {{MVV_TOP, {0, 0, 33, 35}}, {MVV_LEFT, {33, 0, 67, 35}}, {MVV_FRONT, {67, 0, 100, 35}},
             {MVV_PERSPECTIVE, {0, 35, 100, 100}}}},
    };
    const wchar_t* names[] = {L"", L"Layout (Single Pane)", L"Layout (Split - Vertical)", L"Layout (Split - Horizontal)",
                              L"Layout (4)", L"Layout (5)", L"Layout (6)"};
    for (const Expect& e : table) {
        SCOPED_TRACE(e.n);
        Cmd(TMCMD_LAYOUT0 + e.n);
        ASSERT_EQ(e.n, TrackMotionWnd_GetLayout());
        EXPECT_EQ(names[e.n], LayoutButtonText());
        // Starts inside out, so the first rectangle replaces it. The result is the area all
        // visible views cover together, against which the percentages are measured.
        RECT area = {100000, 100000, -100000, -100000};
        for (size_t i = 0; i < e.panes.size(); ++i) {
            const RECT r = ViewRect(static_cast<int>(i));
            area = {std::min(area.left, r.left), std::min(area.top, r.top), std::max(area.right, r.right),
                    std::max(area.bottom, r.bottom)};
        }
        const double w = area.right - area.left, h = area.bottom - area.top;
        ASSERT_GT(w, 100);
        ASSERT_GT(h, 60);
        for (int i = 0; i < 4; ++i) {
            const bool listed = i < static_cast<int>(e.panes.size());
            EXPECT_EQ(listed, IsWindowVisible(TrackMotionWnd_GetView(i)) != FALSE) << i;
            // A pane the layout does not use reports view 0, and its window has to be hidden.
            EXPECT_EQ(listed ? e.panes[i].first : 0, Pane(i).view) << i;
            if (!listed)
                continue;
            const RECT r = ViewRect(i), want = e.panes[i].second;
            EXPECT_NEAR(area.left + want.left * w / 100, r.left, 4) << i;
            EXPECT_NEAR(area.top + want.top * h / 100, r.top, 4) << i;
            EXPECT_NEAR(area.left + want.right * w / 100, r.right, 4) << i;
            EXPECT_NEAR(area.top + want.bottom * h / 100, r.bottom, 4) << i;
        }
    }
    Cmd(TMCMD_LAYOUT0);
    EXPECT_EQ(6, TrackMotionWnd_GetLayout()) << "the 2D layout is not offered in 3D";

    // The Layout drop-down offers the six 3D layouts with the current one marked.
    s_MenuAnswer = TMCMD_LAYOUT0 + 3;
    // The message the toolbar sends when the arrow of a drop-down button is pressed; the layout
    // button is named by its command.
    NMTOOLBARW n = {};
    n.hdr = {TrackMotionWnd_GetToolbar(), 1010, static_cast<UINT>(TBN_DROPDOWN)};
    n.iItem = TMCMD_LAYOUTBUTTON;
    SendMessageW(TrackMotionWnd_GetMain(), WM_NOTIFY, 1010, reinterpret_cast<LPARAM>(&n));
    Pump();
    ASSERT_EQ(6u, s_MenuSeen.size());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(TMCMD_LAYOUT0 + 1 + i, s_MenuSeen[i].id);
        EXPECT_EQ(names[i + 1], s_MenuSeen[i].text);
        // The menu was built while layout 6 was current, so its last entry is the marked one; the
        // answer then switches to layout 3.
        EXPECT_EQ(i == 5, s_MenuSeen[i].checked);
    }
    EXPECT_EQ(3, TrackMotionWnd_GetLayout());

    // Kept: closing and opening again shows it, and the store holds every layout.
    CloseWnd();
    // The buffer is larger than the block, so a stored value of more than the expected size is not
    // cut down to it unnoticed.
    uint8_t block[TMLAYOUT_BYTES + 8];
    EXPECT_EQ(TMLAYOUT_BYTES, NkGetMetricBinary(store_, TMLAYOUT_METRIC, block, sizeof block));
    Open3D();
    EXPECT_EQ(3, TrackMotionWnd_GetLayout());

    // 2D: the single Front view in the workspace, no layout button, 3D layouts refused.
    track_->block.video.composite.nMode = 0;
    // Turned back to 2D behind the window's back, so the window is shown again to take it up.
    TrackMotion_SetCompositeMode3D(&track_->block.video.motion, 0);
    Open();
    ASSERT_TRUE(PumpUntil([] { return !TrackMotionWnd_Is3D(); }));
    EXPECT_EQ(0, TrackMotionWnd_GetLayout());
    EXPECT_TRUE(SendMessageW(TrackMotionWnd_GetToolbar(), TB_ISBUTTONHIDDEN, TMCMD_LAYOUTBUTTON, 0));
    Cmd(TMCMD_LAYOUT0 + 2);
    EXPECT_EQ(0, TrackMotionWnd_GetLayout());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(IsWindowVisible(TrackMotionWnd_GetView(i)));
}

TEST_F(TrackMotionLayoutTest, SplittersAndPaneEdgesDragWithinTheirLimitsAndAreKept)
{
    Open3D();
    Cmd(TMCMD_LAYOUT0 + 2);
    RECT a = ViewRect(0), b = ViewRect(1);
    ASSERT_LT(a.right, b.left);
    // The middle of the bar between the two views, where the main window itself gets the press.
    const POINT gap = {(a.right + b.left) / 2, (a.top + a.bottom) / 2};
    const double w = b.right - a.left;
    DragMain(gap, 40, 0);
    // The edge moves by the mouse distance as a fraction of the whole area: 40 pixels on a width
    // of 400 take it from 0.5 to 0.6.
    EXPECT_NEAR(0.5 + 40 / w, Pane(0).right, 0.002);
    EXPECT_DOUBLE_EQ(Pane(0).right, Pane(1).left) << "a shared edge moves in both panes";
    EXPECT_NEAR(ViewRect(0).right + 4, ViewRect(1).left, 1);
    a = ViewRect(0);
    b = ViewRect(1);
    // Far beyond the window, to reach the limit. The bar has moved since, so its position is read
    // again before each drag.
    DragMain({(a.right + b.left) / 2, gap.y}, 3000, 0);
    EXPECT_DOUBLE_EQ(0.9, Pane(0).right) << "no closer than 0.1 to the neighbour's far edge";
    EXPECT_DOUBLE_EQ(0.9, Pane(1).left);
    a = ViewRect(0);
    b = ViewRect(1);
    DragMain({(a.right + b.left) / 2, gap.y}, -3000, 0);
    EXPECT_DOUBLE_EQ(0.1, Pane(0).right) << "no closer than 0.1 to the pane's other edge";

    // A horizontal edge runs under both upper panes and over the lower one.
    Cmd(TMCMD_LAYOUT0 + 4);
    a = ViewRect(0);
    const RECT low = ViewRect(2);
    const double h = low.bottom - a.top;
    // The press is below the left upper pane, but the edge is shared by all three, so the right
    // upper pane and the lower one have to follow it exactly.
    DragMain({(a.left + a.right) / 2, (a.bottom + low.top) / 2}, 0, 30);
    const double edge = Pane(0).bottom;
    EXPECT_NEAR(0.5 + 30 / h, edge, 0.002);
    EXPECT_DOUBLE_EQ(edge, Pane(1).bottom);
    EXPECT_DOUBLE_EQ(edge, Pane(2).top);

    // The list and strip splitters.
    const SIZE before = TrackMotionWnd_GetSplitSizes();
    // The list's splitter is the 4-pixel bar left of the views, hit 2 pixels from their edge.
    // After the list has been pushed to its minimum of 12, dragging 150 to the right gives exactly
    // 162.
    DragMain({ViewRect(0).left - 2, (a.top + a.bottom) / 2}, -3000, 0);
    EXPECT_EQ(12, TrackMotionWnd_GetSplitSizes().cx) << "the list stops at 12 pixels";
    DragMain({ViewRect(0).left - 2, (a.top + a.bottom) / 2}, 150, 0);
    EXPECT_EQ(162, TrackMotionWnd_GetSplitSizes().cx);
    // The strip lies below the views, so dragging its splitter up by 30 makes it 30 taller. The
    // lower view's edge is read anew, and its middle is still valid from before.
    DragMain({(low.left + low.right) / 2, ViewRect(2).bottom + 2}, 0, -30);
    EXPECT_EQ(before.cy + 30, TrackMotionWnd_GetSplitSizes().cy);

    // Closing keeps the sizes and the dragged edge for the next opening.
    const SIZE left = TrackMotionWnd_GetSplitSizes();
    CloseWnd();
    Open3D();
    EXPECT_EQ(left.cx, TrackMotionWnd_GetSplitSizes().cx);
    EXPECT_EQ(left.cy, TrackMotionWnd_GetSplitSizes().cy);
    EXPECT_EQ(4, TrackMotionWnd_GetLayout());
    EXPECT_DOUBLE_EQ(edge, Pane(2).top);
    CloseWnd();

    // A damaged or short block gives the default layouts.
    std::vector<uint8_t> damaged(TMLAYOUT_BYTES, 0xFF);
    // Two kinds of unusable data: a block of the right size whose edges, with all bits set, are no
    // numbers, and one too short to hold the layouts. Neither may be taken over in part.
    for (const size_t size : {damaged.size(), size_t(40)}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(0, NkSetMetricBinary(store_, TMLAYOUT_METRIC, damaged.data(), static_cast<int32_t>(size)) < 0);
        Open3D();
        EXPECT_EQ(4, TrackMotionWnd_GetLayout());
        // Back at 0.5, so the edge dragged earlier in the test has gone with the stored block.
        EXPECT_DOUBLE_EQ(0.5, Pane(2).top);
        EXPECT_EQ(MVV_PERSPECTIVE, Pane(2).view);
        CloseWnd();
    }
}

TEST_F(TrackMotionLayoutTest, TheLabelAndContextMenusChooseViewsAndEditTheBox)
{
    Open3D();
    Cmd(TMCMD_LAYOUT0 + 1);
    ASSERT_EQ(MVV_PERSPECTIVE, Pane(0).view);
    s_MenuAnswer = 44624;   // Right
    // The four numbers are the label's rectangle. The view is changed by the answer to the menu,
    // not by the click itself.
    NotifyFromView(0, MVN_LABELCLICK, 10, 10, 60, 24);
    const std::vector<std::wstring> views = {L"Left", L"Right", L"Top", L"Bottom", L"Front", L"Back", L"Perspective"};
    // Written out because the ids do not follow the order of the entries: Right comes second but
    // has a higher id than Top.
    const std::vector<int32_t> ids = {44622, 44624, 44623, 44625, 44626, 44627, 44628};
    ASSERT_EQ(views.size(), s_MenuSeen.size());
    for (size_t i = 0; i < views.size(); ++i) {
        EXPECT_EQ(views[i], s_MenuSeen[i].text);
        EXPECT_EQ(ids[i], s_MenuSeen[i].id);
        EXPECT_EQ(i == 6, s_MenuSeen[i].checked);
    }
    EXPECT_EQ(MVV_RIGHT, Pane(0).view);

    // The context menu of an orthographic view has no Match Camera View; its box commands are one
    // step each.
    RECT r;
    GetWindowRect(TrackMotionWnd_GetView(0), &r);
    s_MenuAnswer = TMCMD_SQUARE;
    const uint32_t steps = UndoCount();
    // WM_CONTEXTMENU carries screen coordinates, so the point is taken from the window rectangle.
    // The view turns it into the notification that opens the menu.
    SendMessageW(TrackMotionWnd_GetView(0), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(TrackMotionWnd_GetView(0)),
                 MAKELPARAM(r.left + 5, r.top + 5));
    Pump();
    ASSERT_FALSE(s_MenuSeen.empty());
    EXPECT_EQ(TMCMD_RESTOREVIEW, s_MenuSeen[0].id);
    EXPECT_EQ(L"Restore View", s_MenuSeen[0].text);
    EXPECT_EQ(9u, s_MenuSeen.size());
    EXPECT_EQ(steps + 1, UndoCount());
    // The box was 1.78 wide and 1 high; the square takes the smaller side.
    EXPECT_NEAR(1.0, std::fabs(Box().size.x), 1e-9) << "square: the width comes down to the height";
    EXPECT_NEAR(1.0, std::fabs(Box().size.y), 1e-9);

    s_MenuAnswer = 0;
    NotifyFromView(0, MVN_CONTEXTMENU, r.left + 5, r.top + 5, 0, 0);
    Cmd(TMCMD_LAYOUT0 + 2);
    NotifyFromView(1, MVN_CONTEXTMENU, r.left + 5, r.top + 5, 0, 0);
    // The ninth entries seen before plus the camera one, which goes in second place and shifts the
    // rest.
    ASSERT_EQ(10u, s_MenuSeen.size()) << "a Perspective view matches the camera";
    EXPECT_EQ(TMCMD_MATCHCAMERA, s_MenuSeen[1].id);
    EXPECT_EQ(steps + 1, UndoCount()) << "a menu closed without a choice changes nothing";
}

TEST_F(TrackMotionLayoutTest, ACameraPaneEditsTheProjectsCameraAndRestoresIt)
{
    // A Camera pane comes only from a stored layout.
    tTRACKMOTIONPANE layouts[TMLAYOUT_COUNT][TMLAYOUT_PANES] = {};
    // Each layout is one pane over the whole area. Layout 0 is the 2D one and gets a Front view;
    // the others get the Camera view, which the label menu does not offer.
    for (int n = 0; n < TMLAYOUT_COUNT; ++n)
        layouts[n][0] = {0, 0, 1, 1, 0, n ? MVV_CAMERA : MVV_FRONT};
    // Stored before the window is opened, since the layouts are read then.
    ASSERT_LE(0, NkSetMetricBinary(store_, TMLAYOUT_METRIC, layouts, sizeof layouts));
    Open3D();
    Cmd(TMCMD_LAYOUT0 + 2);
    ASSERT_EQ(MVV_CAMERA, Pane(0).view);
    HWND view = TrackMotionWnd_GetView(0);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(view); }));
    tCAMERASETTINGS before, after, standard;
    ASSERT_EQ(NK_S_OK, Project_GetCameraSettings(project_, &before));
    RECT r;
    GetWindowRect(view, &r);
    const POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // The real cursor is put over the view as well, so the wheel is taken as meant for it whether
    // the point comes from the message or from the cursor.
    SetCursorPos(centre.x, centre.y);
    // Three notches of the wheel, whose messages carry screen coordinates. Field of view is read
    // before and after, because zooming a camera view changes the camera and not a view setting.
    for (int i = 0; i < 3; ++i)
        SendMessageW(view, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(centre.x, centre.y));
    Pump();
    ASSERT_EQ(NK_S_OK, Project_GetCameraSettings(project_, &after));
    EXPECT_NE(before.dFieldOfView, after.dFieldOfView) << "zooming the Camera view zooms the project's camera";

    s_MenuAnswer = TMCMD_RESTOREVIEW;
    NotifyFromView(0, MVN_CONTEXTMENU, centre.x, centre.y, 0, 0);
    ASSERT_EQ(NK_S_OK, Project_GetCameraSettings(project_, &after));
    // Restoring is compared with a freshly initialised camera and not with the settings read at
    // the start, as that is what the command goes back to.
    NkCamera_Init(&standard, 0.0, 1);
    EXPECT_DOUBLE_EQ(standard.dFieldOfView, after.dFieldOfView);
    EXPECT_DOUBLE_EQ(standard.adPosition[2], after.adPosition[2]);
}

// ---- The Track Motion window's property list, composite mode, keys and shadow and glow ----

class TrackMotionPropsTest : public TrackMotionWindowTest {
protected:
    void SetUp() override
    {
        TrackMotionWindowTest::SetUp();
        TrackMotionWnd_SetMenuHook(AnswerMenu);
        g_MotionDimensionDlgHook = [](int, int*) { return 1; };
    }
    void TearDown() override
    {
        // The key state belongs to the thread and would otherwise still be held down for the tests
        // that follow.
        SetKeys(false, false);
        TrackMotionWnd_SetMenuHook(nullptr);
        g_MotionDimensionDlgHook = nullptr;
        TrackMotionWindowTest::TearDown();
    }
    static void SetKeys(bool ctrl, bool shift)
    {
        BYTE keys[256];
        GetKeyboardState(keys);
        // The top bit of a key's byte means held down. This changes what GetKeyState reports to
        // this thread; the physical keys are not involved.
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
    }
    // Hides the base's Key, which reads a pan/crop key. The message is sent and so fully handled
    // before the modifiers are let go again on the next line.
    void Key(WPARAM key, bool ctrl = false, bool shift = false)
    {
        SetKeys(ctrl, shift);
        SendMessageW(TrackMotionWnd_GetMain(), WM_KEYDOWN, key, 1);
        SetKeys(false, false);
        App_FlushChangesForced();
        Pump();
    }
    void CloseWnd()
    {
        TrackMotionWnd_Close();
        EXPECT_TRUE(PumpUntil([] { return !TrackMotionWnd_GetMain(); }));
    }
    // Opens a drop-down as a press of its arrow does. AnswerMenu gives the choice, so s_MenuAnswer
    // has to be set before the call.
    void DropDown(int32_t id)
    {
        NMTOOLBARW n = {};
        n.hdr = {TrackMotionWnd_GetToolbar(), 1010, static_cast<UINT>(TBN_DROPDOWN)};
        n.iItem = id;
        SendMessageW(TrackMotionWnd_GetMain(), WM_NOTIFY, 1010, reinterpret_cast<LPARAM>(&n));
        App_FlushChangesForced();
        Pump();
    }
    tTRACK* Track(int i) { return *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, i)); }
    // Needed after each undo, redo or edit that may replace the track. It takes the first track in
    // the project, so tests add theirs behind it.
    void Refound() { track_ = Track(0); }
};

TEST_F(TrackMotionPropsTest, TheListShowsTheBoxInOutputPixelsAndEachTypedValueIsOneStep)
{
    // A 720 x 480 output of pixel aspect 0.9 (display aspect 1.35).
    tVIDEOFORMATDESC timing;
    VideoFormatDesc_Init(&timing, 25.0, 0, 0.9);
    SIZE size = {720, 480};
    ASSERT_EQ(NK_S_OK, VideoCtx_SetFormat(project_, 0, 28, &timing, &size, 25.0));
    Open();
    // The full-frame box of that output.
    tBOUNDINGEDITBOX full;
    TrackMotion_DefaultBox(&full, project_, 0, TRACKMOTION_POSITION);
    // 720 pixels of aspect 0.9 on 480 lines: 720 x 0.9 / 480 = 1.35.
    ASSERT_DOUBLE_EQ(1.35, full.size.x);
    TrackMotion_SetBoxAt(&track_->block.video.motion, TRACKMOTION_POSITION, 0, &full, 0);
    // The box was put into the model directly, without an edit, so the window has to be told to
    // read it again.
    TrackMotionWnd_KeysChanged(track_);
    ASSERT_NE(nullptr, TrackMotionWnd_GetProps());
    EXPECT_TRUE(IsWindowVisible(TrackMotionWnd_GetProps()->m_hWnd));
    EXPECT_EQ(L"720.00", PropText(TMPROP_WIDTH));
    EXPECT_EQ(L"480.00", PropText(TMPROP_HEIGHT));
    EXPECT_EQ(L"0.00", PropText(TMPROP_X));
    EXPECT_EQ(L"0.00", PropText(TMPROP_Y));
    EXPECT_EQ(L"0.0", PropText(TMPROP_ROTZ));
    // In 2D the depth fields are hidden and the turn in the plane is the angle.
    for (int32_t id : {TMPROP_Z, TMPROP_DEPTH, TMPROP_ROTX, TMPROP_ROTY, TMPROP_PIVOTZ, TMPROP_ORIENTX, TMPROP_VIEWZ})
        EXPECT_TRUE(PropHidden(id)) << id;
    EXPECT_EQ(L"Angle:", PropLabel(TMPROP_ROTZ));
    EXPECT_EQ(L"Angle:", PropLabel(TMPROP_ORIENTZ));
    EXPECT_TRUE(PropHidden(TMPROP_GROUP_FX)) << "the Position lane has no effect settings";

    // Converts between the list's output pixels and box units across the frame: 480 / 0.9 = 533.3
    // pixels make one unit of size, so 720 gives 1.35. Down the frame the divisor is 480 itself,
    // as the pixel aspect applies across.
    const double k = 480 / 0.9;
    const uint32_t steps = UndoCount();
    TypeProp(TMPROP_WIDTH, 720.01);
    EXPECT_EQ(steps, UndoCount()) << "within the fine step: no change";
    TypeProp(TMPROP_HEIGHT, 0.5);
    EXPECT_EQ(steps, UndoCount()) << "a box under a pixel high is refused";
    EXPECT_DOUBLE_EQ(1.0, Box().size.y);
    struct Case {
        int32_t id;
        double value;
        std::function<double(const tBOUNDINGEDITBOX&)> read;
        double expected;
    };
    // Positions carry a factor of two that sizes do not: a size of 360 is a whole width stored as
    // half of it, while an X of 100 is already counted from the centre, so it becomes 200 / 533.3
    // = 0.375. Likewise Y -60 becomes -0.25 and the pivot's 24 becomes 0.1. The cases add up on
    // one box, each checked in its own field.
    const Case cases[] = {
        {TMPROP_WIDTH, 360, [](const tBOUNDINGEDITBOX& b) { return b.size.x; }, 360 / k},
        {TMPROP_HEIGHT, 120, [](const tBOUNDINGEDITBOX& b) { return b.size.y; }, 120.0 / 480},
        {TMPROP_X, 100, [](const tBOUNDINGEDITBOX& b) { return b.centre.x; }, 200 / k},
        {TMPROP_Y, -60, [](const tBOUNDINGEDITBOX& b) { return b.centre.y; }, -120.0 / 480},
        {TMPROP_ROTZ, 90, [](const tBOUNDINGEDITBOX& b) { return b.rotation.z; }, kPi / 2},
        {TMPROP_PIVOTY, 24, [](const tBOUNDINGEDITBOX& b) { return b.pivot.y; }, 48.0 / 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const uint32_t before = UndoCount();
        TypeProp(c.id, c.value);
        EXPECT_EQ(before + 1, UndoCount());
        EXPECT_NEAR(c.expected, c.read(Box()), 1e-9);
    }
    EXPECT_EQ(L"360.00", PropText(TMPROP_WIDTH)) << "the list shows what was stored";

    // A dragged value cancelled with Esc leaves the box as it was and no step; a drag released is one.
    const double width = Box().size.x;
    uint32_t before = UndoCount();
    // While a value is being dragged the model changes at once, but the step is not there yet; it
    // comes with the commit or, on a cancel, not at all.
    TypeProp(TMPROP_WIDTH, 500, NKPOPUPCODE_TRACKING);
    EXPECT_NEAR(500 / k, Box().size.x, 1e-9) << "the box follows the drag";
    TypeProp(TMPROP_WIDTH, 520, NKPOPUPCODE_TRACKING);
    TypeProp(TMPROP_WIDTH, 360, NKPOPUPCODE_CANCELLED);
    // Compared exactly: the box has to be the one from before the drag and not one worked out from
    // the 360 reported with the cancel.
    EXPECT_DOUBLE_EQ(width, Box().size.x);
    EXPECT_EQ(before, UndoCount());
    TypeProp(TMPROP_WIDTH, 500, NKPOPUPCODE_TRACKING);
    TypeProp(TMPROP_WIDTH, 540, NKPOPUPCODE_TRACKING);
    TypeProp(TMPROP_WIDTH, 540, NKPOPUPCODE_COMMITTED);
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_NEAR(540 / k, Box().size.x, 1e-9);
    Command(ID_EDIT_UNDO);
    Refound();
    EXPECT_DOUBLE_EQ(width, Box().size.x) << "the drag is undone as one step";
}

TEST_F(TrackMotionPropsTest, TheKeyframeGroupEditsTheKeyAndSnappingGoesToTheViews)
{
    tTRACKMOTION* m = &track_->block.video.motion;
    Open();
    ASSERT_LE(0, TrackMotion_InsertKeyAt(m, TRACKMOTION_POSITION, 0));
    // Looks the key up on each use, since an edit may rebuild the list or the track and a kept
    // pointer would then be stale.
    auto key = [&] { return static_cast<tTRACKMOTIONKEY*>(NkList_GetItemAddress(Track(0)->block.video.motion.apLists[0], 0)); };
    // A type the choice list has no entry for, written straight into the key. The list has to show
    // something valid without changing the key.
    key()->nType = 5;
    key()->dSmoothness = 0.25;
    TrackMotionWnd_KeysChanged(track_);
    EXPECT_EQ(L"Linear", PropText(TMPROP_TYPE)) << "a type the list does not name shows the first";
    EXPECT_EQ(L"25.00", PropText(TMPROP_SMOOTHNESS));
    uint32_t before = UndoCount();
    TypeProp(TMPROP_TYPE, 4);
    EXPECT_EQ(4, key()->nType) << "Smooth";
    EXPECT_EQ(L"Smooth", PropText(TMPROP_TYPE));
    TypeProp(TMPROP_SMOOTHNESS, 80);
    EXPECT_DOUBLE_EQ(0.8, key()->dSmoothness);
    EXPECT_EQ(before + 2, UndoCount());

    // Snapping is the window's: no step, and it reaches every view.
    before = UndoCount();
    TypeProp(TMPROP_GRID, 12.6);
    TypeProp(TMPROP_ROTSNAP, 15);
    EXPECT_EQ(before, UndoCount());
    // The grid is a whole number, and 12.6 is rounded to 13 here; the grid of the Pan/Crop window
    // cuts 24.7 down to 24.
    EXPECT_EQ(L"13", PropText(TMPROP_GRID));
    for (int i = 0; i < 4; ++i) {
        int32_t grid = 0;
        double snap = 0;
        ASSERT_EQ(NK_S_OK, ModelView_GetViewParams(TrackMotionWnd_GetView(i), nullptr, &grid, nullptr, nullptr, nullptr,
                                                   nullptr, &snap));
        EXPECT_EQ(13, grid);
        // Typed in degrees, handed to the views in radians.
        EXPECT_NEAR(15 * kPi / 180, snap, 1e-12);
    }
    // The expanded groups and the list's width are kept as preferences.
    TrackMotionProps_SetExpandedGroups((1u << TMPROP_GROUP_POSITION) | (1u << TMPROP_GROUP_SNAP));
    const uint32_t mask = TrackMotionProps_GetExpandedGroups();
    // The effect group is hidden on the Position lane, so its bit is left out of the comparison;
    // the other bits have to be exactly the two that were set.
    EXPECT_EQ((1u << TMPROP_GROUP_POSITION) | (1u << TMPROP_GROUP_SNAP), mask & ~(1u << TMPROP_GROUP_FX));
    CloseWnd();
    // The state is written to the preferences when the window closes and read from there by the
    // next one.
    EXPECT_EQ(mask, g_Prefs.trackMotionPropertyControlState);
    Open();
    EXPECT_EQ(mask, TrackMotionProps_GetExpandedGroups());
    EXPECT_EQ(L"13", PropText(TMPROP_GRID)) << "snapping is kept while the program runs";
}

TEST_F(TrackMotionPropsTest, AShadowLaneShowsItsSettingsAndItsBoxMenuHasNoAspectItems)
{
    Open();
    // The lane is switched in the model directly, so the window is told to rebuild its rows for
    // it.
    track_->block.video.motion.nSelectedLane = TRACKMOTION_SHADOW;
    TrackMotionWnd_KeysChanged(track_);
    ASSERT_FALSE(PropHidden(TMPROP_GROUP_FX));
    EXPECT_EQ(L"2D Shadow", PropLabel(TMPROP_GROUP_FX));
    EXPECT_EQ(L"5.00", PropText(TMPROP_BLUR)) << "a new shadow key's blur";
    uint32_t before = UndoCount();
    TypeProp(TMPROP_BLUR, 20);
    EXPECT_EQ(before + 1, UndoCount());
    tTRACKMOTIONFX fx = {};
    ASSERT_TRUE(TrackMotion_GetEffectParamsAt(&fx, &track_->block.video.motion, TRACKMOTION_SHADOW, 0));
    // The row shows percent and the key stores a fraction, so 20 is 0.2 and the 5.00 above is
    // 0.05.
    EXPECT_DOUBLE_EQ(0.2, fx.dBlur);

    // The box menu edits the shadow's box; it has no aspect of its own to match.
    s_MenuAnswer = 0;
    SendMessageW(Ws(), WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
    Pump();
    std::vector<int32_t> ids;
    for (const tMENUITEMSEEN& i : s_MenuSeen)
        ids.push_back(i.id);
    EXPECT_EQ((std::vector<int32_t>{TMCMD_RESTOREBOX, TMCMD_RESTOREROTATION, TMCMD_RESTORESIZE, TMCMD_RESTORECENTER,
                                    TMCMD_FLIPH, TMCMD_FLIPV}),
              ids);
    const tBOUNDINGEDITBOX position = Box();
    before = UndoCount();
    SendMessageW(TrackMotionWnd_GetMain(), WM_COMMAND, TMCMD_FLIPH, 0);
    SendMessageW(TrackMotionWnd_GetMain(), WM_COMMAND, TMCMD_SQUARE, 0);
    // Two commands were sent and one step was added. The flip went to the shadow's box because
    // that lane is selected, which Box, reading the Position lane, confirms below by not having
    // changed.
    EXPECT_EQ(before + 1, UndoCount()) << "the flip; Make Square is not a shadow's command";
    tBOUNDINGEDITBOX shadow;
    TrackMotion_GetBoxAt(&shadow, &track_->block.video.motion, 0, TRACKMOTION_SHADOW, 0, 0, 0);
    EXPECT_LT(shadow.size.x, 0) << "the shadow's box is flipped";
    EXPECT_DOUBLE_EQ(position.size.x, Box().size.x) << "the Position box is not";

    // Back on the Position lane, the menu has every item.
    track_->block.video.motion.nSelectedLane = TRACKMOTION_POSITION;
    TrackMotionWnd_KeysChanged(track_);
    SendMessageW(Ws(), WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
    Pump();
    // The six entries of the shadow's menu and the two that deal with the aspect.
    EXPECT_EQ(8u, s_MenuSeen.size());
    EXPECT_TRUE(PropHidden(TMPROP_GROUP_FX));
}

TEST_F(TrackMotionPropsTest, TheCompositeModeButtonShowsTheModeAndAChoiceIsOneStep)
{
    Open();
    wchar_t name[128] = L"";
    ASSERT_LE(0, Track_GetCompositeModeName(track_, 0, name, 128));
    // The button shows the model's own name for the mode, whatever mode a new track starts with.
    EXPECT_EQ(std::wstring(name), ButtonText(TMCMD_COMPOSITEBUTTON));
    s_MenuAnswer = ID_COMPOSITE_ADD;
    uint32_t before = UndoCount();
    DropDown(TMCMD_COMPOSITEBUTTON);
    bool marked = false;
    for (const tMENUITEMSEEN& i : s_MenuSeen)
        marked = marked || (i.checked && i.id == static_cast<int32_t>(CompositeMode_CommandOf(
                                                   COMPOSITE_SRCALPHA, &GUID_NULL)));
    EXPECT_FALSE(s_MenuSeen.empty());
    // The marked entry is insisted on when the track starts in Source Alpha, the one mode the loop
    // looks for.
    EXPECT_TRUE(marked || name != std::wstring(L"Source Alpha")) << "the current mode is marked";
    Refound();
    EXPECT_EQ(COMPOSITE_ADD, track_->block.video.composite.nMode);
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_EQ(L"Add", ButtonText(TMCMD_COMPOSITEBUTTON));

    // 3D Source Alpha turns the window to 3D: the Z buttons and the layout button show.
    EXPECT_TRUE(SendMessageW(TrackMotionWnd_GetToolbar(), TB_ISBUTTONHIDDEN, TMCMD_OPT_LOCKMOVEZ, 0));
    s_MenuAnswer = ID_COMPOSITE_3DSRCALPHA;
    // One choice changes the mode, turns the track's motion to 3D and switches the window over.
    // The button's track may have been replaced, hence the pointer is renewed before the mode is
    // read.
    DropDown(TMCMD_COMPOSITEBUTTON);
    Refound();
    EXPECT_EQ(COMPOSITE_3DSRCALPHA, track_->block.video.composite.nMode);
    ASSERT_TRUE(PumpUntil([] { return TrackMotionWnd_Is3D(); }));
    EXPECT_FALSE(SendMessageW(TrackMotionWnd_GetToolbar(), TB_ISBUTTONHIDDEN, TMCMD_OPT_LOCKMOVEZ, 0));
    EXPECT_FALSE(SendMessageW(TrackMotionWnd_GetToolbar(), TB_ISBUTTONHIDDEN, TMCMD_LAYOUTBUTTON, 0));
    EXPECT_FALSE(PropHidden(TMPROP_DEPTH));
    EXPECT_EQ(L"Z:", PropLabel(TMPROP_ROTZ));
    EXPECT_FALSE(PropText(TMPROP_ZOOM).empty()) << "the Workspace group shows the active view";

    // Undo brings the mode back, and the window follows it to 2D.
    Command(ID_EDIT_UNDO);
    Refound();
    EXPECT_EQ(COMPOSITE_ADD, track_->block.video.composite.nMode);
    // The window follows the undone mode while messages are handled, so both its 3D state and the
    // button's text are waited for.
    EXPECT_TRUE(PumpUntil([] { return !TrackMotionWnd_Is3D(); }));
    EXPECT_TRUE(PumpUntil([&] { return ButtonText(TMCMD_COMPOSITEBUTTON) == L"Add"; }));
    // A dismissed menu changes nothing.
    s_MenuAnswer = 0;
    before = UndoCount();
    DropDown(TMCMD_COMPOSITEBUTTON);
    EXPECT_EQ(before, UndoCount());
}

TEST_F(TrackMotionPropsTest, TheWindowsKeysRunTheirBindingsMoveBetweenTracksAndUndo)
{
    tTRACK* audio = nullptr;
    tTRACK* other = nullptr;
    // The order is now video, audio, video. Tab has to step over the one in the middle, and with
    // two video tracks a second Tab comes round to the first.
    ASSERT_EQ(NK_S_OK, Track_Create(&audio, project_, TRACKTYPE_AUDIO, -1, L"Sound"));
    ASSERT_EQ(NK_S_OK, Track_Create(&other, project_, TRACKTYPE_VIDEO, -1, L"Titles"));
    App_FlushChangesForced();
    Open();
    // Bound keys: X and Shift+X, the move and size locks.
    const uint32_t options = TrackMotionWnd_GetOptions();
    Key('X');
    // Each key flips one option bit, so the expected value is the old one with that bit inverted,
    // whatever the options were at the start.
    EXPECT_EQ(options ^ TMOPT_LOCKMOVEX, TrackMotionWnd_GetOptions());
    Key('X', false, true);
    EXPECT_EQ(options ^ TMOPT_LOCKMOVEX ^ TMOPT_LOCKSIZEX, TrackMotionWnd_GetOptions());
    EXPECT_TRUE(SendMessageW(TrackMotionWnd_GetToolbar(), TB_ISBUTTONCHECKED, TMCMD_OPT_LOCKSIZEX, 0));
    Key('5');
    EXPECT_EQ(0, TrackMotionWnd_GetLayout()) << "a 3D layout's key does nothing in 2D";

    // Tab goes to the next video track, past the audio track and round; Shift+Tab back.
    Key(VK_TAB);
    EXPECT_EQ(other, TrackMotionWnd_GetTarget());
    Key(VK_TAB);
    EXPECT_EQ(track_, TrackMotionWnd_GetTarget());
    Key(VK_TAB, false, true);
    EXPECT_EQ(other, TrackMotionWnd_GetTarget());
    Key(VK_TAB, false, true);
    ASSERT_EQ(track_, TrackMotionWnd_GetTarget());

    // Ctrl+Z and Ctrl+Y undo and redo in the frame.
    const uint32_t steps = UndoCount();
    SendMessageW(TrackMotionWnd_GetMain(), WM_COMMAND, TMCMD_FLIPV, 0);
    ASSERT_EQ(steps + 1, UndoCount());
    // The flip made the height negative; its sign is what tells the undone state from the redone
    // one.
    Key('Z', true);
    Refound();
    EXPECT_EQ(steps, UndoCount());
    EXPECT_GT(Box().size.y, 0);
    Key('Y', true);
    Refound();
    EXPECT_LT(Box().size.y, 0);
    Key('Z', true, true);
    Refound();
    // The redo list is already used up, so the box has to stay flipped; an undo in its place would
    // show as a positive height.
    EXPECT_LT(Box().size.y, 0) << "Ctrl+Shift+Z redoes: nothing is left to redo";
    Key(VK_LEFT);
    EXPECT_EQ(track_, TrackMotionWnd_GetTarget()) << "the arrows are swallowed";
}

TEST_F(TrackMotionPropsTest, TheListPaintsItsValuesAndRepaintsAChangedOne)
{
    Open();
    CNkItemList* list = TrackMotionWnd_GetProps();
    // Leaves one group open, so that the Width row is near the top and inside the visible part of
    // the list.
    TrackMotionProps_SetExpandedGroups(1u << TMPROP_GROUP_POSITION);
    CNkItemList_EnsureVisible(list, FALSE, -1);
    UpdateWindow(list->m_hWnd);
    Pump();
    tNKITEMROW* row = Prop(TMPROP_WIDTH);
    ASSERT_NE(nullptr, row);
    RECT value = row->rcValue;
    // Row rectangles are kept in the coordinates of the whole scrolled content; taking the scroll
    // position off gives the client ones needed for reading pixels.
    OffsetRect(&value, -list->m_nScrollX, -list->m_nScrollY);
    ASSERT_GT(value.right - value.left, 10) << "the Width row is laid out";
    // The painted value: pixels of the text unlike the cell's background.
    auto painted = [&] {
        // Forces a complete repaint first, so that the pixels read are those of the current value.
        InvalidateRect(list->m_hWnd, nullptr, FALSE);
        UpdateWindow(list->m_hWnd);
        std::vector<COLORREF> px;
        HDC dc = GetDC(list->m_hWnd);
        for (int y = value.top; y < value.bottom; ++y)
            for (int x = value.left; x < value.right; ++x)
                px.push_back(GetPixel(dc, x, y));
        ReleaseDC(list->m_hWnd, dc);
        return px;
    };
    const std::vector<COLORREF> before = painted();
    ASSERT_FALSE(before.empty());
    size_t ink = 0;
    // The last pixel, in the lower right corner of the cell, stands for the background, and pixels
    // of another colour are counted as text. More than ten are asked for so that a stray edge
    // pixel does not pass for a value.
    for (COLORREF c : before)
        ink += c != before.back();
    EXPECT_GT(ink, 10u) << "the value is drawn";

    const uint32_t steps = UndoCount();
    TypeProp(TMPROP_WIDTH, 40);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_NEAR(40.0 / kH, Box().size.x, 1e-9);
    EXPECT_EQ(L"40.00", PropText(TMPROP_WIDTH));
    EXPECT_NE(before, painted()) << "the row shows the new width";
    frametest::WriteWindowShot(GetAncestor(TrackMotionWnd_GetMain(), GA_ROOT), "TOVIN_TRACKMOTION_SHOT");
}

// ---- the Event Pan/Crop property list ----

class PanCropPropsTest : public PanCropMaskTest {
protected:
    static CNkItemList* List() { return PanCropWnd_GetProps(); }
    static std::wstring Label(const tNKITEMROW* r)
    {
        wchar_t text[64] = L"";
        if (r && r->pLabel)
            CNkItemLabel_GetText(r->pLabel, text, 64);
        return text;
    }
    // The top rows (the groups) in order, as ids.
    static std::vector<int32_t> Groups()
    {
        std::vector<int32_t> ids;
        // Groups are the rows at depth 0; their ids are read off in the order shown, so both which
        // groups there are and how they are ordered is checked.
        for (int32_t i = 0; i < CNkItemList_GetRowCount(List()); ++i)
            if (const tNKITEMROW* r = CNkItemList_GetRow(List(), i); r && r->nDepth == 0)
                ids.push_back(r->pDesc->id);
        return ids;
    }
    static bool Expanded(int32_t group) { return Row(group) && (Row(group)->dwState & NKITEMROW_EXPANDED); }
    static CNkNumberCell* Number(int32_t id) { return static_cast<CNkNumberCell*>(Row(id)->pCell); }
    // The kind of the step on top of the undo stack, which tells what sort of edit was recorded
    // and not just that one was. It stays 0 if there is none.
    int32_t TopKind()
    {
        int32_t kind = 0;
        (void)UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), &kind);
        return kind;
    }
    std::wstring TopText()
    {
        wchar_t text[128] = L"";
        (void)UndoStack_GetTopDescription(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), 0, text, 128);
        return text;
    }
    // A press on a row's value or a group's expand button, as the user makes it.
    static POINT Centre(RECT r)
    {
        // Takes the scroll position off, as rows keep their rectangles in content coordinates.
        OffsetRect(&r, -List()->m_nScrollX, -List()->m_nScrollY);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    static void ClickButton(int32_t group)
    {
        // Works from the group's laid-out button, so the group has to be in the list of the
        // current mode and in view.
        const POINT p = Centre(Row(group)->rcButton);
        SendMessageW(List()->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        SendMessageW(List()->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        Pump();
    }
    static HWND Popup() { return g_NkApp ? g_NkApp->m_hPopupWnd : nullptr; }
    static HWND PopupEdit() { return GetDlgItem(Popup(), NKNUMPOPUP_EDIT); }
    // Clicks a number row, types the text into its popup key by key and leaves it with Enter.
    void TypeByKeys(int32_t id, const wchar_t* text)
    {
        // Goes through the real popup, where Type writes to the cell directly. The popup handles
        // messages in its own way while it is open, so the steps are run by a driver: each is
        // tried again until it returns true, and then the next one follows.
        CPopupDriver drive;
        // If a step never succeeds, Escape closes the popup so that the test can fail and not hang
        // in it.
        drive.OnGiveUp([] {
            if (Popup())
                PostMessageW(Popup(), WM_KEYDOWN, VK_ESCAPE, 0);
        });
        drive.Then("click", [&] {
                 const POINT p = Centre(Row(id)->rcValue);
                 // Posted and not sent: the press opens the popup, and a sent message could keep
                 // this step from returning while it is open.
                 PostMessageW(List()->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
                 PostMessageW(List()->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
                 return true;
             })
            .Then("open", [&] { return Popup() && PopupEdit(); })
            .Then("type", [&] {
                // Selects the old text so that the typed characters replace it. The characters and
                // the Enter are posted in order, so the Enter is handled after the last of them.
                SendMessageW(PopupEdit(), EM_SETSEL, 0, -1);
                for (const wchar_t* c = text; *c; ++c)
                    PostMessageW(PopupEdit(), WM_CHAR, *c, 1);
                PostMessageW(PopupEdit(), WM_KEYDOWN, VK_RETURN, 1);
                return true;
            });
        drive.Start();
        // The driver being done means the Enter was posted; the value has been taken once the
        // popup is gone as well.
        EXPECT_TRUE(PumpUntil([&] { return drive.Done() && !Popup(); }));
        drive.Stop();
        App_FlushChangesForced();
        Pump();
    }
    void SelectMaskRow(bool mask)
    {
        const StripDriver d{PanCropWnd_GetStrip()};
        // Row 1 is the mask and row 0 the position. Setting the cursor back to 0 keeps the rows
        // showing the key at the event's start.
        d.Click(d.Area().left + 5, d.Y(mask ? 1 : 0));
        KeyframeStrip_SetCursorTime(d.strip, 0, 0);
        Pump();
    }
};

// Every row of both modes: its group, label, what it shows and its range, in source pixels of the
// 128 x 72 source, degrees and percent.
TEST_F(PanCropPropsTest, EachModeShowsItsGroupsRowsUnitsAndRanges)
{
    OpenFromMenu(first_);
    ASSERT_NE(nullptr, List());
    EXPECT_TRUE(IsWindowVisible(List()->m_hWnd));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 7, 8}), Groups());
    tPANCROP* r = Event_GetPanCrop(first_, 0);
    ASSERT_NE(nullptr, r);
    // Read from the event, so the expected text follows whatever a new event is given. The zoom is
    // read too, as it depends on the size of the window.
    const bool keep = first_->props.pVideo && (first_->props.pVideo->dwSwitches & EVVIDEO_KEEPASPECT);
    wchar_t zoom[32];
    swprintf(zoom, 32, L"%.1f", r->dZoom * 100);
    struct RowCase {
        int32_t id, group;
        const wchar_t* label;
        std::wstring text;
        double lo, hi;   // hi < lo: a choice
    };
    // The ranges come from the 128 x 72 source: sides up to eight times it either way, centres
    // from 4 frames before its origin to 5 beyond, so -512 to 640 across, and view offsets up to
    // 4.5 frames, 576 and 324.
    const RowCase position[] = {
        {PCPROP_GROUP_POSITION, 0, L"Position", L"", 0, -1},
        {PCPROP_WIDTH, 1, L"Width:", L"128.0", -1024, 1024},
        {PCPROP_HEIGHT, 1, L"Height:", L"72.0", -576, 576},
        {PCPROP_CENTERX, 1, L"X Center:", L"64.0", -512, 640},
        {PCPROP_CENTERY, 1, L"Y Center:", L"36.0", -288, 360},
        {PCPROP_GROUP_ROTATION, 0, L"Rotation", L"", 0, -1},
        {PCPROP_ANGLE, 2, L"Angle:", L"0.0", -36000, 36000},
        {PCPROP_ROTCENTERX, 2, L"X Center:", L"64.0", -512, 640},
        {PCPROP_ROTCENTERY, 2, L"Y Center:", L"36.0", -288, 360},
        {PCPROP_GROUP_INTERPOLATION, 0, L"Keyframe interpolation", L"", 0, -1},
        {PCPROP_SMOOTHNESS, 3, L"Smoothness:", L"1.000", 0, 1},
        {PCPROP_GROUP_SOURCE, 0, L"Source", L"", 0, -1},
        {PCPROP_KEEPASPECT, 7, L"Maintain aspect ratio:", keep ? L"Yes" : L"No", 0, -1},
        {PCPROP_STRETCH, 7, L"Stretch to fill frame:", L"Yes", 0, -1},
        {PCPROP_GROUP_WORKSPACE, 0, L"Workspace", L"", 0, -1},
        {PCPROP_ZOOM, 8, L"Zoom (%):", zoom, 12.5, 800},
        {PCPROP_OFFSETX, 8, L"X Offset:", L"0.0", -576, 576},
        {PCPROP_OFFSETY, 8, L"Y Offset:", L"0.0", -324, 324},
        {PCPROP_GRID, 8, L"Grid spacing:", L"16", 8, 64},
    };
    auto check = [&](const RowCase& c) {
        SCOPED_TRACE(c.id);
        tNKITEMROW* row = Row(c.id);
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(c.label, Label(row));
        if (c.group == 0) {
            EXPECT_EQ(0, row->nDepth);
            return;
        }
        // Looked up once more within the group alone, so a row that sits in another group is
        // caught.
        EXPECT_EQ(row, CNkItemList_FindItem(List(), Row(c.group), c.id, 1)) << "in its group";
        EXPECT_EQ(c.text, FieldText(c.id));
        // Choices, marked by an upper limit below the lower one, have no range to compare.
        if (c.hi >= c.lo) {
            EXPECT_DOUBLE_EQ(c.lo, Number(c.id)->m_dMin);
            EXPECT_DOUBLE_EQ(c.hi, Number(c.id)->m_dMax);
        }
    };
    for (const RowCase& c : position)
        check(c);
    EXPECT_DOUBLE_EQ(0.001, Number(PCPROP_SMOOTHNESS)->m_dFineStep);
    EXPECT_EQ(L"$1.0f", std::wstring(Number(PCPROP_GRID)->m_strFormat.c_str()));

    // Mask mode: the shape's position, its selected path and the workspace; without a path the
    // mask rows have nothing to show.
    SelectMaskRow(true);
    EXPECT_EQ((std::vector<int32_t>{4, 6, 8}), Groups());
    const RowCase mask[] = {
        {PCPROP_GROUP_MASKPOSITION, 0, L"Position", L"", 0, -1},
        {PCPROP_MASKX, 4, L"X:", L"64.0", -512, 640},
        {PCPROP_MASKY, 4, L"Y:", L"36.0", -288, 360},
        {PCPROP_GROUP_PATH, 0, L"Path", L"", 0, -1},
        {PCPROP_MODE, 6, L"Mode:", L"Positive", 0, -1},
        {PCPROP_ANTIALIAS, 6, L"Anti alias:", L"Yes", 0, -1},
        {PCPROP_OPACITY, 6, L"Opacity (%):", L"100.0", 0, 100},
        {PCPROP_FEATHERTYPE, 6, L"Feather type:", L"In", 0, -1},
        {PCPROP_FEATHER, 6, L"Feather (%):", L"0.0", 0, 50},
        {PCPROP_GRID, 8, L"Grid spacing:", L"16", 8, 64},
    };
    for (const RowCase& c : mask)
        check(c);
    for (int32_t id : {PCPROP_MASKX, PCPROP_MASKY, PCPROP_MODE, PCPROP_ANTIALIAS, PCPROP_OPACITY, PCPROP_FEATHER})
        EXPECT_TRUE(Greyed(id)) << id;
    // A closed path, selected: its rows come alive; disabling it leaves only the mode.
    for (POINT p : {Src(32, 18), Src(96, 18), Src(64, 54), Src(32, 18)})
        Click(p, MK_CONTROL);
    // The triangle spans 32 to 96 and 18 to 54, so the middle of its selected points is 64, 36.
    // The position rows show that middle, not an average of the points.
    EXPECT_EQ(L"64.0", FieldText(PCPROP_MASKX));
    EXPECT_EQ(L"36.0", FieldText(PCPROP_MASKY));
    EXPECT_FALSE(Greyed(PCPROP_MODE));
    EXPECT_FALSE(Greyed(PCPROP_OPACITY));
    const uint32_t steps = UndoCount();
    // The list's third entry disables the path. Its other rows have nothing to act on then, but
    // the mode must stay usable or the path could not be enabled again.
    Choose(PCPROP_MODE, 2);
    EXPECT_EQ(MASKMODE_DISABLED, Mask(first_).modes.at(0));
    EXPECT_EQ(EDITKIND_PANCROPMASKKEY, TopKind());
    for (int32_t id : {PCPROP_ANTIALIAS, PCPROP_OPACITY, PCPROP_FEATHERTYPE, PCPROP_FEATHER})
        EXPECT_TRUE(Greyed(id)) << id;
    EXPECT_FALSE(Greyed(PCPROP_MODE));
    Choose(PCPROP_MODE, 0);
    // X moves the selected points by the offset from their centre (64, as far as the clicks hit it).
    const MaskSeen before = Mask(first_);
    // The middle as stored, with the rounding of the clicks in it, so the expected shift is exact:
    // for a middle of 64, typing 74 moves the points by 10.
    double lo = 1e9, hi = -1e9;
    for (size_t i = 0; i < before.Points(0); ++i) {
        lo = std::min(lo, before.paths[0][i].x);
        hi = std::max(hi, before.paths[0][i].x);
    }
    Type(PCPROP_MASKX, 74);
    const MaskSeen m = Mask(first_);
    ASSERT_EQ(3u, m.Points(0));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(before.paths[0][i].x + 74 - (lo + hi) / 2, m.paths[0][i].x, 1e-9) << i;
        EXPECT_DOUBLE_EQ(before.paths[0][i].y, m.paths[0][i].y) << i;
    }
    EXPECT_EQ(L"74.0", FieldText(PCPROP_MASKX));
    // Disabling, enabling and moving: three steps, however many points the last one moved.
    EXPECT_EQ(steps + 3, UndoCount());
    // A second path, both selected: no one path for the Path rows; the position still moves both.
    for (POINT p : {Src(16, 60), Src(40, 60), Src(28, 70), Src(16, 60)})
        Click(p, MK_CONTROL);
    ASSERT_EQ(2u, Mask(first_).paths.size());
    EXPECT_FALSE(Greyed(PCPROP_MODE)) << "the new path alone is selected";
    // With both paths selected there is no single value to show in the Path rows, so they grey out
    // again.
    SendMessageW(PanCropWnd_GetMain(), WM_COMMAND, PCCMD_MASK_SELECTALL, 0);
    Pump();
    for (int32_t id : {PCPROP_MODE, PCPROP_ANTIALIAS, PCPROP_OPACITY, PCPROP_FEATHERTYPE, PCPROP_FEATHER})
        EXPECT_TRUE(Greyed(id)) << id;
    EXPECT_FALSE(Greyed(PCPROP_MASKX));
}

// A value typed into a row by keys: the key at the cursor takes it (the aspect kept), one step of
// the row's kind that undo takes back; collapsing a group is kept in the group-state bits, across
// modes and windows.
TEST_F(PanCropPropsTest, ATypedRowIsOneStepOfItsKindAndGroupsKeepTheirState)
{
    OpenFromMenu(first_);
    EXPECT_EQ(uint32_t(PCPROP_GROUPSTATE_DEFAULT), PanCropWnd_GetGroupState());
    EXPECT_TRUE(Expanded(PCPROP_GROUP_POSITION));
    EXPECT_TRUE(Expanded(PCPROP_GROUP_ROTATION));
    EXPECT_FALSE(Expanded(PCPROP_GROUP_SOURCE));
    const uint32_t steps = UndoCount();
    TypeByKeys(PCPROP_WIDTH, L"96");
    // From 128 x 72 a width of 96 gives 96 x 72 / 128 = 54 for the height, in the same step.
    EXPECT_DOUBLE_EQ(96, Key(first_).dWidth);
    EXPECT_DOUBLE_EQ(54, Key(first_).dHeight) << "the aspect is locked";
    EXPECT_EQ(L"96.0", FieldText(PCPROP_WIDTH));
    EXPECT_EQ(L"54.0", FieldText(PCPROP_HEIGHT));
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_PANCROPPOSITIONKEY, TopKind());
    // The first 32 characters are the kind's name; whatever follows it in the description is not
    // compared.
    EXPECT_EQ(L"Event Pan/Crop Position Keyframe", TopText().substr(0, 32));
    TypeByKeys(PCPROP_ANGLE, L"45");
    EXPECT_NEAR(kPi / 4, Key(first_).dAngle, 1e-9);
    EXPECT_EQ(steps + 2, UndoCount()) << "another typed value, another step";
    // One undo for the angle and one for the sides, which brings back the untouched key.
    Command(ID_EDIT_UNDO);
    Command(ID_EDIT_UNDO);
    first_ = Track_GetEvent(track_, 0);
    EXPECT_DOUBLE_EQ(kW, Key(first_).dWidth);
    EXPECT_DOUBLE_EQ(0, Key(first_).dAngle);
    EXPECT_EQ(L"128.0", FieldText(PCPROP_WIDTH));

    // Collapse Position, expand Source: bits 0x1 off, 0x80 on.
    ClickButton(PCPROP_GROUP_POSITION);
    EXPECT_FALSE(Expanded(PCPROP_GROUP_POSITION));
    ClickButton(PCPROP_GROUP_SOURCE);
    // The default is 0x0B. Without 0x1 and with 0x80 it becomes 0x8A, and opening the Path group
    // in mask mode adds 0x40 for 0xCA. The bits of groups not shown in the current mode are
    // carried along unchanged.
    EXPECT_EQ(0x8Au, PanCropWnd_GetGroupState());
    // Mask mode opens its groups by their bits and keeps the position groups' bits.
    SelectMaskRow(true);
    EXPECT_TRUE(Expanded(PCPROP_GROUP_MASKPOSITION));
    EXPECT_FALSE(Expanded(PCPROP_GROUP_PATH));
    ClickButton(PCPROP_GROUP_PATH);
    EXPECT_EQ(0xCAu, PanCropWnd_GetGroupState());
    SelectMaskRow(false);
    EXPECT_FALSE(Expanded(PCPROP_GROUP_POSITION));
    EXPECT_TRUE(Expanded(PCPROP_GROUP_ROTATION));
    EXPECT_TRUE(Expanded(PCPROP_GROUP_SOURCE));
    // A new window opens the groups as the last one left them.
    PanCropWnd_Close();
    ASSERT_TRUE(PumpUntil([] { return !PanCropWnd_GetMain(); }));
    OpenFromMenu(first_);
    EXPECT_EQ(0xCAu, PanCropWnd_GetGroupState());
    EXPECT_FALSE(Expanded(PCPROP_GROUP_POSITION));
    // The state outlives the window, so the clicks that changed it are made once more, in the
    // modes that show those groups, to leave the default for whatever opens the window next.
    ClickButton(PCPROP_GROUP_POSITION);
    ClickButton(PCPROP_GROUP_SOURCE);
    SelectMaskRow(true);
    ClickButton(PCPROP_GROUP_PATH);
    SelectMaskRow(false);
    EXPECT_EQ(uint32_t(PCPROP_GROUPSTATE_DEFAULT), PanCropWnd_GetGroupState());
}

// With the aspect locked a typed width sets the height by the old aspect; a key squeezed to no
// width (as a script can leave it) takes the source's. Wide pixels change nothing of that: the rows
// stay in source pixels, and the shown width typed back is no change.
TEST_F(PanCropPropsTest, ALockedAspectHoldsForTypedSidesOnAKeyWithoutWidthAndOnWidePixels)
{
    OpenFromMenu(first_);
    tPANCROP* r = Event_GetPanCrop(first_, 1);
    ASSERT_NE(nullptr, r);
    tPANCROPKEY k = Key(first_);
    // A width of 0 cannot be typed, so the key is written through the model and the window told to
    // read it again.
    k.dWidth = 0;
    const tPANCROPSETKEY q = {PANCROPLIST_POSITION, 0, &k, nullptr};
    ASSERT_TRUE(NK_SUCCEEDED(PanCrop_SetKey(&q, r)));
    PanCropWnd_KeysChanged(first_, 0);
    Pump();
    EXPECT_EQ(L"0.0", FieldText(PCPROP_WIDTH));
    uint32_t steps = UndoCount();
    TypeByKeys(PCPROP_WIDTH, L"64");
    EXPECT_DOUBLE_EQ(64, Key(first_).dWidth);
    // The key has no aspect of its own to keep, as its width is 0, so the source's is used.
    EXPECT_DOUBLE_EQ(36, Key(first_).dHeight) << "64 x 72 / 128";
    EXPECT_EQ(L"36.0", FieldText(PCPROP_HEIGHT));
    EXPECT_EQ(steps + 1, UndoCount());

    // The record is fetched again, since the typed edit may have replaced it.
    r = Event_GetPanCrop(first_, 1);
    r->dPixelAspect = 2;
    PanCropWnd_KeysChanged(first_, 0);
    Pump();
    steps = UndoCount();
    EXPECT_EQ(L"64.0", FieldText(PCPROP_WIDTH));
    EXPECT_DOUBLE_EQ(-1024, Number(PCPROP_WIDTH)->m_dMin);
    TypeByKeys(PCPROP_WIDTH, L"64");
    // The pixel aspect must not enter the typed or shown value: were it applied one way, 64 would
    // come back as another number and count as a change.
    EXPECT_EQ(steps, UndoCount()) << "the shown width typed back";
    EXPECT_DOUBLE_EQ(64, Key(first_).dWidth);
    TypeByKeys(PCPROP_HEIGHT, L"18");
    EXPECT_DOUBLE_EQ(32, Key(first_).dWidth);
    // The height 18 is half of 36, so the width halves too, in source pixels and without the pixel
    // aspect of 2.
    EXPECT_DOUBLE_EQ(18, Key(first_).dHeight);
    EXPECT_EQ(L"32.0", FieldText(PCPROP_WIDTH));
    EXPECT_EQ(steps + 1, UndoCount());
}

// A run of changes of one row at one cursor time is one step; centres are held so that the
// rotation orbit stays in the workspace; the zoom is no step, the grid and the source options are.
TEST_F(PanCropPropsTest, RunsAreOneStepLimitsHoldAndWorkspaceAndSourceRowsHaveTheirSteps)
{
    OpenFromMenu(first_);
    uint32_t steps = UndoCount();
    for (double v : {0.9, 0.8, 0.7}) {
        // Three changes reported while the value is being spun and one commit at the end. The
        // number of steps follows from the commit, not from the values in between.
        static_cast<CNkNumberCell*>(Row(PCPROP_SMOOTHNESS)->pCell)->m_dValue = v;
        CNkItemList_OnItemChanged(List(), Row(PCPROP_SMOOTHNESS), NKPOPUPCODE_TRACKING);
    }
    CNkItemList_OnItemChanged(List(), Row(PCPROP_SMOOTHNESS), NKPOPUPCODE_COMMITTED);
    Pump();
    EXPECT_DOUBLE_EQ(0.7, Key(first_).dSmoothness);
    EXPECT_EQ(steps + 1, UndoCount()) << "the spin is one step";
    // Esc after a spin puts the value the run began with back.
    for (double v : {0.6, 0.5}) {
        static_cast<CNkNumberCell*>(Row(PCPROP_SMOOTHNESS)->pCell)->m_dValue = v;
        CNkItemList_OnItemChanged(List(), Row(PCPROP_SMOOTHNESS), NKPOPUPCODE_TRACKING);
    }
    // The cell still holds 0.5 when the cancel arrives, so the 0.7 has to come from what was kept
    // at the start of the run.
    CNkItemList_OnItemChanged(List(), Row(PCPROP_SMOOTHNESS), NKPOPUPCODE_CANCELLED);
    Pump();
    EXPECT_DOUBLE_EQ(0.7, Key(first_).dSmoothness);
    EXPECT_EQ(L"0.700", FieldText(PCPROP_SMOOTHNESS));
    // The centre as far right as the workspace goes; the rotation centre only as far as keeps the
    // box centre's orbit inside: 2 c - 64 <= 640.
    Type(PCPROP_CENTERX, 10000);
    // 10000 is cut to 640, five frame widths. The rotation centre was on the box centre and goes
    // with it.
    EXPECT_DOUBLE_EQ(640, Key(first_).dCentreX);
    EXPECT_DOUBLE_EQ(640, Key(first_).dRotCentreX);
    Type(PCPROP_CENTERX, 64);
    Type(PCPROP_ROTCENTERX, 640);
    // The box centre turned half round would lie at 2 c - 64, so the largest rotation centre is
    // (640 + 64) / 2 = 352. The box itself must not be moved to make room.
    EXPECT_NEAR(352, Key(first_).dRotCentreX, 1e-6);
    EXPECT_DOUBLE_EQ(64, Key(first_).dCentreX);
    EXPECT_EQ(L"352.0", FieldText(PCPROP_ROTCENTERX)) << "the row shows the limited value";
    Type(PCPROP_ROTCENTERX, 64.05);
    EXPECT_DOUBLE_EQ(64, Key(first_).dRotCentreX) << "near the box centre is on it";

    // The zoom is no step; the grid is one and becomes the window's for records shown later.
    tPANCROP* r = Event_GetPanCrop(first_, 0);
    steps = UndoCount();
    Type(PCPROP_ZOOM, 200);
    EXPECT_DOUBLE_EQ(2.0, Event_GetPanCrop(first_, 0)->dZoom);
    EXPECT_EQ(steps, UndoCount());
    Type(PCPROP_GRID, 24.7);
    // The grid is a whole number and the fraction is cut off, not rounded: 24.7 gives 24.
    EXPECT_EQ(24, Event_GetPanCrop(first_, 0)->nGrid);
    EXPECT_EQ(steps + 1, UndoCount());
    // Grid and source options belong to the record and not to a key, so their step has another
    // kind than a typed width or angle.
    EXPECT_EQ(EDITKIND_PANCROPCHANGE, TopKind());
    EXPECT_EQ(L"Event Pan/Crop Change", TopText().substr(0, 21));
    // Stretch to fill frame off: its own step; undo turns it on again.
    ASSERT_TRUE(r->dwFlags & PCF_STRETCH);
    // The second entry of the list is "No".
    Choose(PCPROP_STRETCH, 1);
    EXPECT_FALSE(Event_GetPanCrop(first_, 0)->dwFlags & PCF_STRETCH);
    EXPECT_EQ(steps + 2, UndoCount());
    EXPECT_EQ(L"No", FieldText(PCPROP_STRETCH));
    Command(ID_EDIT_UNDO);
    first_ = Track_GetEvent(track_, 0);
    EXPECT_TRUE(Event_GetPanCrop(first_, 0)->dwFlags & PCF_STRETCH);
    EXPECT_EQ(L"Yes", FieldText(PCPROP_STRETCH));
    // The other event, shown for the first time, takes the new grid spacing.
    second_ = Track_GetEvent(track_, 1);
    // The first opening of this event gives it its record, which is when it takes over the
    // window's grid spacing; the 16 of a fresh window would show that it did not.
    OpenFromMenu(second_);
    EXPECT_EQ(24, Event_GetPanCrop(second_, 0)->nGrid);
    EXPECT_EQ(L"24", FieldText(PCPROP_GRID));
}
