// The Video FX window for real, as a tool window of a real frame: opened on an event's effects as
// the event's FX button does, its page and keyframe strip driven by messages, the frames the video
// engine renders read back, and every edit undone and redone. With TOVIN_VFX_SHOT set to a path, a
// picture of the window is written there.
#include "../frame/frame_fixture.h"
#include "../frame/view_picture.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "../media/media_fixtures.h"
#include "../media/video_fixtures.h"
#include "chooser_driver.h"
#include "framework/mem.h"
#include "include/prefs.h"
#include "resources/command_ids.h"
#include "include/take.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "model/video_fx.h"
#include "nkdib.h"
#include "nkerror.h"
#include "nkmetric.h"
#include "nkplugin.h"
#include "nktime.h"
#include "nkvideofx.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/chooser/plugin_drag.h"
#include "plugins/chooser/plugin_chooser.h"
#include "plugins/chooser/plugin_packages.h"
#include "chooser_driver.h"
#include "model/video_fx_package.h"
#include "nkfxpackage.h"
#include "help_popups.h"
#include "nkhelp.h"
#include "resources/plugins_res.h"
#include "plugins/videofx/keyframe_curves.h"
#include "plugins/videofx/video_fx_wnd.h"
#include "plugins/videofx/video_fx_wnd_internal.h"
#include "resources/mediapool_res.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "shell/mainframe_dock.h"
#include "timeline/timeline.h"
#include "tracks/keyframes/keyframe_strip.h"
#include "transport/transport_hooks.h"
#include "video/frame_cache.h"
#include "video/video_engine.h"
#include "thread_dialog.h"

namespace {

// Frame size of the project and of the written clip alike. The generator tests also expect a new
// generated media to come up with these numbers in its width and height fields.
constexpr int32_t kW = 128, kH = 72;
// Times are in units of 100 ns. At the project's 25 frames a second one frame is 400,000 units, so
// kSecond falls on frame 25 and kSecond / 2 between frames 12 and 13.
constexpr int64_t kSecond = 10000000;

// A project with one video track and two events of the same media lying end to end: first_ covers
// 0 to 2 s (frames 0 to 49), second_ 2 to 4 s (frames 50 to 99). Tests act through hooks and
// window messages, then check three things: the stored keyframes, the rendered pixels and the
// number of undo records.
class VideoFxWindowTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        Pump();
        CoInitialize(nullptr);
        ASSERT_EQ(NK_S_OK, KeyframeCurves_Init(&g_KeyframeCurves));
        // PressFxButton calls through the table filled here, so this has to come before a test
        // opens the window. TearDown clears the table again.
        VideoFxWnd_InstallHooks();
        // Every test starts from the default preferences, because some of them change values such
        // as the strip's share of the height. Snapping, frame rounding and cursor syncing are then
        // switched off so that a cursor time a test sets is kept exactly as given.
        g_Prefs = g_DefaultPrefs;
        g_Prefs.enableSnapping = 0;
        g_Prefs.quantizeToFrames = 0;
        g_Prefs.syncCursor = 0;
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        // Takes item 0 again and again, since each removal shortens the list. Tracks a new project
        // may bring along would otherwise shift the indexes and add to the rendered picture. The
        // removed ones are destroyed in a separate call after the loop.
        while (project_->pTracks && project_->pTracks->nCount)
            Track_Remove(project_, *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, 0)), 1);
        Project_DestroyRemovedTracks(project_);
        // The earlier current project is kept for TearDown, which has to make it current again
        // before this one is destroyed.
        previous_ = App_SetCurrentProject(project_);
        tVIDEOFORMATDESC timing;
        VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
        SIZE size = {kW, kH};
        // With 25 frames a second fixed here, the tests can turn times into frame numbers by hand:
        // 1 s is frame 25, 1.5 s lies between frames 37 and 38.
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
        // Building the project counts as changing it. The mark is cleared and the pending changes
        // are flushed, so that a test begins with a settled frame.
        Project_SetModified(project_, 0);
        App_FlushChangesForced();
        Pump();
    }

    // The order matters. Shift is released first because a failed ASSERT may have left it down;
    // the window closes while its project is alive; the project stops being current before it is
    // destroyed; hooks and curves go once nothing uses them.
    void TearDown() override
    {
        SetShift(false);
        VideoFxWnd_Close();
        Pump();
        App_SetCurrentProject(previous_);
        App_FlushChangesForced();
        Pump();
        Project_Destroy(project_);
        VideoFx_SetHooks(nullptr);
        KeyframeCurves_Free(&g_KeyframeCurves);
        CoUninitialize();
        FrameTest::TearDown();
    }

    // Changes the key table of the calling thread, which is what GetKeyState reads there; the real
    // keyboard is not touched. The high bit, 0x80, means that the key is down. The other 255
    // entries are read first and written back unchanged.
    static void SetShift(bool down)
    {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_SHIFT] = down ? 0x80 : 0;
        SetKeyboardState(keys);
    }

    // Adds an event that plays the media from the same time it starts at on the timeline. It
    // reports problems with EXPECT because an ASSERT cannot be used in a function that returns a
    // value; the caller gets null if no event was made.
    tEVENT* AddClip(int64_t start, int64_t length, const wchar_t* name)
    {
        tEVENT* e = nullptr;
        EXPECT_EQ(NK_S_OK, Event_Create(&e, project_, track_, track_->nType, start, name, length));
        if (!e)
            return nullptr;
        e->nLength = length;
        tTAKE source = {};
        // The event at 2 s starts 2 s into the media, so the two events show different parts of
        // the clip, and a rendered frame of second_ is compared only with its own earlier value.
        source.nOffset = start;
        source.nLength = length;
        EXPECT_EQ(NK_S_OK, Event_AddTake(project_, e, media_, &source, 0, 1, 1));
        // The segments are rebuilt after the take is in place, so that a test can render the new
        // event straight away.
        EXPECT_EQ(NK_S_OK, Track_BuildSegments(track_, 1));
        return e;
    }

    // A brightness filter on the event's chain, with its one keyframe at 0.
    tNKVIDEOFILTERCACHE* AddBrightness(tEVENT* e)
    {
        // The chain is changed under the project lock, which ends with this function. The host
        // context ties the new plug-in to this event and to its event chain; an insertion that
        // failed gives null, which the tests assert against.
        CProjectLock lock(project_, 1);
        tNKVIDEOFILTERCACHE* c = VideoFx_InsertPlugIn(&e->props.pVideo->pFxChain, CLSID_NkBrightnessFx, -1, -1);
        if (c)
            VideoFx_SetHostContext(c, e, VFXCHAIN_EVENT);
        return c;
    }

    // What the event's FX button does.
    void PressFxButton(tEVENT* e) { VideoFx_GetHooks().pfnWndOpen(VFXCHAIN_EVENT, e, nullptr); }

    // Null while the window is closed. Child and Strip pass the result on unchecked, so a test has
    // to know that the window is open before it calls them.
    tVIDEOFXWND* Wnd() { return VideoFxWnd_Get(); }
    // GetDlgItem finds direct children only, hence the two steps: from the window to its view,
    // then from the view to the control. The sliders lie one level deeper, inside the page.
    HWND Child(int id) { return GetDlgItem(GetDlgItem(VideoFxWnd_GetWindow(Wnd()), IDC_VFX_VIEW), id); }
    tKEYFRAMESTRIP* Strip() { return VideoFxWnd_GetStrip(Wnd()); }
    HWND StripWnd() { return Strip()->view.hwnd; }
    tNKLIST* Chain(tEVENT* e) { return e->props.pVideo->pFxChain; }
    // Looked up anew at each call. After an undo or redo the tests come back here instead of using
    // a pointer kept from before the step, as the step may have put another cache in the chain.
    tNKVIDEOFILTERCACHE* Fx(tEVENT* e, int i) { return NkVideoPlugin_GetCache(Chain(e), i); }

    // The brightness values of the keyframes of a cache, in order.
    std::vector<std::pair<int64_t, float>> Keys(tNKVIDEOFILTERCACHE* c)
    {
        // Reads parameter 0 out of each keyframe's stored state through the plug-in's own reader.
        // This shows what is saved in the keyframes, whichever value the plug-in holds at the
        // moment.
        std::vector<std::pair<int64_t, float>> out;
        INkVideoPlugIn* p = reinterpret_cast<INkVideoPlugIn*>(c->pPlugin);
        for (int32_t i = 0; i < NkVideoKeyframe_GetCount(c); ++i) {
            tNKVIDEOKEYFRAME* k = NkVideoKeyframe_Get(c, i);
            // Outside the brightness range of -1 to 1, so a read that leaves the variable alone is
            // seen in the comparison.
            float v = -9;
            const void* state = GlobalLock(k->hState);
            p->ReadStateParam(state, k->cbState, 0, &v);
            GlobalUnlock(k->hState);
            out.push_back({k->nTime, v});
        }
        return out;
    }

    // Moves the page's first slider to a value as a user's drag does, ending the drag.
    void DragSlider(int param, float fraction)
    {
        // Parameter controls are numbered in steps of two: the slider of parameter 0 is
        // IDC_VFX_PARAM0, that of parameter 2 is IDC_VFX_PARAM0 + 4. Slider positions run from 0
        // to 1000, so a fraction of 0.75 means position 750.
        HWND page = Child(IDC_VFX_PAGE);
        HWND slider = GetDlgItem(page, IDC_VFX_PARAM0 + 2 * param);
        ASSERT_NE(nullptr, slider);
        const int target = static_cast<int>(fraction * 1000);
        const int from = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
        for (int step = 1; step <= 4; ++step) {
            // Multiplying before dividing makes the last step land exactly on the target. From 500
            // to 750 the stops are 562, 625, 687 and 750.
            const int pos = from + (target - from) * step / 4;
            // TBM_SETPOS moves the thumb without telling the parent, so the scroll message a real
            // drag would cause is sent by hand, with the slider's handle in lParam.
            SendMessageW(slider, TBM_SETPOS, TRUE, pos);
            SendMessageW(page, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, pos), reinterpret_cast<LPARAM>(slider));
        }
        // The end of the drag is a message of its own. The tests count one undo record for the
        // four moves and this end together.
        SendMessageW(page, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
    }

    // Sent straight to the window, so it works without keyboard focus and makes no WM_CHAR. The
    // two top bits of the key-up's lParam say that the key was down before and is now being
    // released, as Windows sets them.
    void PressKey(HWND w, int key)
    {
        SendMessageW(w, WM_KEYDOWN, key, 1);
        SendMessageW(w, WM_KEYUP, key, 0xC0000001);
    }

    // The average colour level of rendered frame n (the clip's own pixels lifted by the effect's
    // brightness).
    double Red(int64_t n)
    {
        BITMAPINFOHEADER* dib = nullptr;
        void* bits = nullptr;
        tFRAMECACHEENTRY* entry = nullptr;
        uint32_t error = 0;
        // A frame that cannot be rendered gives -1, which is below any real average, so a
        // comparison that expects a brighter picture fails on it.
        if (VideoEngine_RenderProjectFrame(project_, n, 0, &dib, &bits, nullptr, &entry, &error, 0, nullptr, 0, 0, -1) !=
            NK_S_OK)
            return -1;
        const uint8_t* p = static_cast<const uint8_t*>(bits);
        double sum = 0;
        // The height of a bitmap is negative when its rows run from the top down, so its size is
        // taken without the sign.
        const int count = dib->biWidth * std::abs(dib->biHeight);
        for (int i = 0; i < count; ++i)
            sum += p[4 * i] + p[4 * i + 1] + p[4 * i + 2];
        // The entry is handed back after the last pixel has been read; the bits must not be
        // touched from here on.
        VideoEngine_ReleaseProjectFrame(project_, 0, entry);
        // Three channels are summed for each pixel and the fourth byte is left out, so the result
        // lies between 0 and 255.
        return sum / (3.0 * count);
    }

    // A generated media's event after the two clips, shown in the window (it opens on it).
    tEVENT* ShowGenerated(tMEDIA** media);
    // Counts the steps that can be undone: undoing lowers the number and redoing raises it. Tests
    // compare it with a value taken just before an edit, so the steps made earlier do not matter.
    uint32_t UndoCount() { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))); }
    NKRESULT Undo()
    {
        // Runs one step of the history, then calls the window's change handler directly, because
        // no frame broadcast follows a step started this way. Without the call the open window
        // would not be told that its plug-ins may have changed.
        const NKRESULT hr = UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr);
        VideoFxWnd_OnChange(0, 0);   // as the frame's broadcast after the step
        return hr;
    }
    NKRESULT Redo()
    {
        const NKRESULT hr = UndoHistory_Run(project_, UNDOCMD_REDO, 1, nullptr, nullptr, nullptr, nullptr);
        VideoFxWnd_OnChange(0, 0);
        return hr;
    }

    fixtures::TempDir dir_;
    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
    // One media shared by both events. The test of a media's own effects depends on this: a single
    // edit has to show in first_ and in second_.
    tMEDIA* media_ = nullptr;
    tTRACK* track_ = nullptr;
    tEVENT* first_ = nullptr;
    tEVENT* second_ = nullptr;
};

TEST_F(VideoFxWindowTest, TheFxButtonOpensTheWindowOnTheClickedEventAndItFollowsTheNextOne)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    ASSERT_NE(nullptr, AddBrightness(second_));
    PressFxButton(first_);
    Pump();
    ASSERT_NE(nullptr, Wnd());
    EXPECT_TRUE(IsWindowVisible(VideoFxWnd_GetWindow(Wnd())));
    EXPECT_EQ(VFXTARGET_EVENT, VideoFxWnd_GetKind(Wnd()));
    EXPECT_EQ(first_, VideoFxWnd_GetOwner(Wnd()));
    EXPECT_EQ(1, TabCtrl_GetItemCount(Child(IDC_VFX_TABS)));
    // The strip shows the event's own span, one row per effect, named after the plug-in.
    EXPECT_EQ(2 * kSecond, Strip()->view.visibleSpan);
    // One effect, so one row. Tests with several plug-ins find a row for each, in the order of the
    // chain.
    EXPECT_EQ(1, Strip()->rowTotal);
    wchar_t name[260] = L"";
    Strip()->source.ops.GetRowName(&Strip()->source, 0, name, 260);
    EXPECT_STREQ(L"Tovin Brightness", name);
    wchar_t caption[64];
    GetWindowTextW(VideoFxWnd_GetWindow(Wnd()), caption, 64);
    EXPECT_STREQ(L"Video Event FX", caption);
    HWND window = VideoFxWnd_GetWindow(Wnd());
    // The next event's button retargets the same window.
    PressFxButton(second_);
    // The handle is compared as well as the owner, so a window that was closed and made again
    // would not pass.
    EXPECT_EQ(window, VideoFxWnd_GetWindow(Wnd()));
    EXPECT_EQ(second_, VideoFxWnd_GetOwner(Wnd()));
    // A message naming something that is no event of the project changes nothing.
    static int bogus[64];
    // The messages carry a bare pointer. Here it points to zeroed memory, and in the next line to
    // a real event passed off as a track; both are answered with 0, and the shown event stays. An
    // accepted target gives 1, as the messages further down show.
    EXPECT_EQ(0, SendMessageW(window, VFXWM_SHOWEVENT, 0, reinterpret_cast<LPARAM>(bogus)));
    EXPECT_EQ(0, SendMessageW(window, VFXWM_SHOWTRACK, VFXTARGET_TRACK, reinterpret_cast<LPARAM>(first_)));
    EXPECT_EQ(0, SendMessageW(window, VFXWM_KEYFRAMESCHANGED, 0x1FFFEF, reinterpret_cast<LPARAM>(bogus)));
    EXPECT_EQ(second_, VideoFxWnd_GetOwner(Wnd()));
    EXPECT_EQ(1, SendMessageW(window, VFXWM_SHOWEVENT, 0, reinterpret_cast<LPARAM>(first_)));
    EXPECT_EQ(first_, VideoFxWnd_GetOwner(Wnd()));
    // The track's chain through its message.
    EXPECT_EQ(1, SendMessageW(window, VFXWM_SHOWTRACK, VFXTARGET_TRACK, reinterpret_cast<LPARAM>(track_)));
    EXPECT_EQ(VFXTARGET_TRACK, VideoFxWnd_GetKind(Wnd()));
}

TEST_F(VideoFxWindowTest, TheRecordLivesOnTheItemAndClosingTwiceLeavesNothing)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    ASSERT_NE(nullptr, Wnd());
    tDOCKITEM* item = MainFrame_FindDockItemByWindow(VideoFxWnd_GetWindow(Wnd()));
    ASSERT_NE(nullptr, item);
    // Ties the two lookups together: the dock item found by window handle carries the same record
    // that VideoFxWnd_Get returns.
    EXPECT_EQ(static_cast<void*>(Wnd()), item->data) << "the item's data is the window's record";
    VideoFxWnd_Close();
    Pump();
    EXPECT_EQ(nullptr, Wnd());
    // Opened and closed again, the item and what the window held are freed.
    const int32_t live = Mem_GetLiveCount();
    PressFxButton(first_);
    Pump();
    ASSERT_NE(nullptr, Wnd());
    EXPECT_EQ(first_, VideoFxWnd_GetOwner(Wnd()));
    VideoFxWnd_Close();
    Pump();
    EXPECT_EQ(nullptr, Wnd());
    EXPECT_EQ(live, Mem_GetLiveCount());
}

TEST_F(VideoFxWindowTest, KeyframesSetOnTheStripChangeTheRenderedFrameAtTheirTimes)
{
    tNKVIDEOFILTERCACHE* fx = AddBrightness(first_);
    ASSERT_NE(nullptr, fx);
    // Plain values of the four frames that are compared later: frame 12 is 0.48 s, frame 25 is 1 s
    // and frame 37 is 1.48 s. They are taken before the window opens, since the clip's pictures
    // may differ from frame to frame.
    const double plain0 = Red(0), plain25 = Red(25), plain12 = Red(12), plain37 = Red(37);
    PressFxButton(first_);
    Pump();
    // A keyframe at one second from the strip (cursor there, Insert), then the page's slider
    // lifts the brightness there to +0.5: the frame at 1 s is brighter, 0 s is not, and the
    // frame in between lies between.
    KeyframeStrip_SetCursorTime(Strip(), kSecond, 0);
    // Insert adds a keyframe at the strip's cursor. The slider drag that follows changes the
    // keyframe at that same time, so the cursor has to be placed first.
    PressKey(StripWnd(), VK_INSERT);
    ASSERT_EQ(2, NkVideoKeyframe_GetCount(fx));
    DragSlider(0, 0.75f);   // -1 .. 1: three quarters is +0.5
    const auto keys = Keys(fx);
    ASSERT_EQ(2u, keys.size());
    EXPECT_EQ(0, keys[0].first);
    EXPECT_FLOAT_EQ(0.0f, keys[0].second);
    EXPECT_EQ(kSecond, keys[1].first);
    // The tolerance is one slider position: 1000 positions across a range of 2 make 0.002 each.
    EXPECT_NEAR(0.5f, keys[1].second, 0.002f);
    EXPECT_NEAR(plain0, Red(0), 0.5);
    const double lit = Red(25), half = Red(12);
    EXPECT_GT(lit, plain25 + 40);
    EXPECT_GT(half, plain12 + 10);
    // Compares the lift over each frame's own plain value and not the brightness itself, because
    // the two pictures may differ before the effect.
    EXPECT_LT(half - plain12, lit - plain25);
    // A double click on the strip at 1.5 s adds a keyframe holding the value there: the frames
    // after 1 s stay lifted.
    const int x = KeyframeStrip_TimeToX(&Strip()->view, kSecond + kSecond / 2);
    // The middle of the first row, measured from the top of the track area, which leaves out the
    // strip's header.
    const int y = Strip()->view.panes[TVP_TRACKAREA]->rect.top + Strip()->rowHeight / 2;
    POINT pt = {x, y};
    ClientToScreen(StripWnd(), &pt);
    // WM_NCHITTEST carries screen coordinates while the mouse messages after it carry client
    // coordinates, hence the converted copy of the point. It comes first, as it does ahead of a
    // real click.
    SendMessageW(StripWnd(), WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    SendMessageW(StripWnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(StripWnd(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    ASSERT_EQ(3, NkVideoKeyframe_GetCount(fx));
    // Keyframes are listed by time, so index 2 is the new one at 1.5 s. No later keyframe exists
    // to blend towards, so the value there is the +0.5 held from 1 s.
    EXPECT_NEAR(0.5f, Keys(fx)[2].second, 0.002f);
    EXPECT_GT(Red(37), plain37 + 40);
}

TEST_F(VideoFxWindowTest, EachEditIsOneUndoStepThatUndoAndRedoTakeBackAndBringAgain)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    // The counts below are relative to this. Adding the plug-in with AddBrightness and opening the
    // window are already behind it.
    const uint32_t before = UndoCount();
    const double plain = Red(25);
    // Insert on the strip: one step.
    KeyframeStrip_SetCursorTime(Strip(), kSecond, 0);
    PressKey(StripWnd(), VK_INSERT);
    EXPECT_EQ(before + 1, UndoCount());
    // A whole slider drag: one more.
    DragSlider(0, 1.0f);
    // The drag sent four tracking messages and an end message, yet it adds a single record.
    EXPECT_EQ(before + 2, UndoCount());
    const double lit = Red(25);
    EXPECT_GT(lit, plain + 40);
    // Bypass from the window's button: one more; the frame goes back to plain.
    SendMessageW(GetDlgItem(VideoFxWnd_GetWindow(Wnd()), IDC_VFX_VIEW), WM_COMMAND, MAKEWPARAM(IDC_VFX_BYPASS, BN_CLICKED),
                 0);
    EXPECT_EQ(before + 3, UndoCount());
    EXPECT_NEAR(plain, Red(25), 0.5);
    // Undo walks back through them; the window keeps showing the event's effect.
    ASSERT_EQ(NK_S_OK, Undo());
    // The steps come back in reverse: first the bypass goes, so the frame is lit again; then the
    // slider drag, so it is plain; last the inserted keyframe.
    EXPECT_NEAR(lit, Red(25), 1.0);
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_NEAR(plain, Red(25), 0.5);
    // The picture is plain already, but the keyframe at 1 s is still there with its old value.
    // Inserting it was a step of its own, which the next undo removes.
    EXPECT_EQ(2, NkVideoKeyframe_GetCount(Fx(first_, 0)));
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(1, NkVideoKeyframe_GetCount(Fx(first_, 0)));
    EXPECT_EQ(first_, VideoFxWnd_GetOwner(Wnd()));
    EXPECT_EQ(1, Strip()->rowTotal);
    ASSERT_EQ(NK_S_OK, Redo());
    ASSERT_EQ(NK_S_OK, Redo());
    // Two redos bring back the keyframe and the drag. The bypass is left undone, so the frame is
    // lit.
    EXPECT_EQ(2, NkVideoKeyframe_GetCount(Fx(first_, 0)));
    EXPECT_NEAR(lit, Red(25), 1.0);
    // The strip edits the restored effect: a drag of its keyframe is one step again.
    const uint32_t now = UndoCount();
    KeyframeStrip_SetCursorTime(Strip(), kSecond / 2, 0);
    PressKey(StripWnd(), VK_INSERT);
    // The plug-in shown now has been through undo and redo, so this checks that the strip's edits
    // still reach the one in the chain.
    EXPECT_EQ(now + 1, UndoCount());
    EXPECT_EQ(3, NkVideoKeyframe_GetCount(Fx(first_, 0)));
}

TEST_F(VideoFxWindowTest, KeyframesCopiedFromOneEffectPasteOntoAnotherOfItsKindOnly)
{
    tNKVIDEOFILTERCACHE* a = AddBrightness(first_);
    tNKVIDEOFILTERCACHE* b = AddBrightness(first_);
    tNKVIDEOFILTERCACHE* other = nullptr;
    {
        CProjectLock lock(project_, 1);
        // A dissolve is put among the event's effects purely to have a row of another plug-in
        // class.
        other = VideoFx_InsertPlugIn(&first_->props.pVideo->pFxChain, CLSID_NkDissolve, -1, -1);
        VideoFx_SetHostContext(other, first_, VFXCHAIN_EVENT);
    }
    ASSERT_TRUE(a && b && other);
    PressFxButton(first_);
    Pump();
    ASSERT_EQ(3, Strip()->rowTotal);
    // Row 0: a keyframe at 1 s lifted to +0.5, selected alone.
    KeyframeStrip_SetCursorTime(Strip(), kSecond, 0);
    PressKey(StripWnd(), VK_INSERT);
    DragSlider(0, 0.75f);
    // The range begins and ends at 1 s, so it takes in that keyframe and leaves out the one at 0.
    // Without it the copy might hold more than one keyframe, and the count expected after the
    // paste would be wrong.
    KeyframeStrip_SelectRange(&Strip()->source, 0, 1, kSecond, kSecond);
    SendMessageW(StripWnd(), WM_COPY, 0, 0);
    // Row 1 takes it at 0.5 s.
    KeyframeStrip_SelectRow(Strip(), 1, 0);
    EXPECT_EQ(1, VideoFxWnd_GetCurrentIndex(Wnd()));
    // The copied keyframe came from 1 s. Pasted with the cursor at 0.5 s it lands there, so the
    // paste goes by the cursor and not by the stored time.
    KeyframeStrip_SetCursorTime(Strip(), kSecond / 2, 0);
    const uint32_t steps = UndoCount();
    SendMessageW(StripWnd(), WM_PASTE, 0, 0);
    EXPECT_EQ(steps + 1, UndoCount());
    const auto keys = Keys(b);
    ASSERT_EQ(2u, keys.size());
    EXPECT_EQ(kSecond / 2, keys[1].first);
    EXPECT_NEAR(0.5f, keys[1].second, 0.002f);
    // The source effect still has its two keyframes: the paste worked on the selected row and on
    // no other.
    EXPECT_EQ(2, NkVideoKeyframe_GetCount(a));
    // The dissolve's row has a format of its own: nothing to paste there.
    wchar_t fa[128], fo[128];
    Strip()->source.ops.GetClipboardFormatName(&Strip()->source, 0, fa, 128);
    Strip()->source.ops.GetClipboardFormatName(&Strip()->source, 2, fo, 128);
    // The first 31 characters, up to and including the brace, are the fixed part of the name. What
    // follows differs between the two plug-in classes, and that keeps a paste within one kind.
    EXPECT_EQ(0, wcsncmp(fa, L"Zarn Tovin Video FX Keyframes {", 31));
    EXPECT_STRNE(fa, fo);
    KeyframeStrip_SelectRow(Strip(), 2, 0);
    SendMessageW(StripWnd(), WM_PASTE, 0, 0);
    EXPECT_EQ(1, NkVideoKeyframe_GetCount(other));
    // The refused paste leaves no undo record behind either.
    EXPECT_EQ(steps + 1, UndoCount());
}

TEST_F(VideoFxWindowTest, DamagedKeyframeDataOnTheClipboardIsRefusedAndTheEffectKeepsItsKeyframes)
{
    tNKVIDEOFILTERCACHE* fx = AddBrightness(first_);
    PressFxButton(first_);
    Pump();
    wchar_t format[128];
    Strip()->source.ops.GetClipboardFormatName(&Strip()->source, 0, format, 128);
    // Windows gives the same id to every registration of the same name, so data stored under this
    // id is what the strip finds when it looks for its own format.
    const UINT cf = RegisterClipboardFormatW(format);
    auto put = [&](const std::vector<uint8_t>& bytes) {
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        memcpy(GlobalLock(g), bytes.data(), bytes.size());
        GlobalUnlock(g);
        ASSERT_TRUE(OpenClipboard(StripWnd()));
        EmptyClipboard();
        // The clipboard owns the memory after a successful call, which is why the block is not
        // freed here.
        SetClipboardData(cf, g);
        CloseClipboard();
    };
    // Builds one keyframe record: a 28-byte header with the time at offsets 0 and 8, zeros from 16
    // to 23 and the state size at 24, followed by the state bytes. The size is passed separately
    // from the bytes so that a case can make the two disagree.
    auto record = [](int64_t time, uint32_t size, const std::vector<uint8_t>& state) {
        std::vector<uint8_t> r(28);
        memcpy(&r[0], &time, 8);
        memcpy(&r[8], &time, 8);
        memcpy(&r[24], &size, 4);
        r.insert(r.end(), state.begin(), state.end());
        return r;
    };
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a count past the data", {0xE8, 0x03, 0, 0}},
        {"a state size past the data", {}},
        {"a state the plug-in does not know", {}},
        {"nothing after the count", {1, 0, 0, 0}},
    };
    {
        // The header announces 5000 bytes of state and 4 follow.
        std::vector<uint8_t> r = record(kSecond, 5000, {1, 2, 3, 4});
        cases[1].bytes = {1, 0, 0, 0};
        cases[1].bytes.insert(cases[1].bytes.end(), r.begin(), r.end());
        // Here size and data agree at 8 bytes, so the lengths are in order and the refusal has to
        // come from the plug-in's reading of the state.
        r = record(kSecond, 8, {1, 2, 3, 4, 5, 6, 7, 8});
        cases[2].bytes = {1, 0, 0, 0};
        cases[2].bytes.insert(cases[2].bytes.end(), r.begin(), r.end());
        // The first case starts with the bytes E8 03 00 00, a count of 1000 in little-endian
        // order. One empty record of 28 bytes is all that follows it.
        std::vector<uint8_t> tail = record(0, 0, {});
        cases[0].bytes.insert(cases[0].bytes.end(), tail.begin(), tail.end());
    }
    const auto keys = Keys(fx);
    const double red = Red(25);
    for (const auto& c : cases) {
        put(c.bytes);
        // The effect has no keyframe at 1 s, so a paste that went through would show up as a
        // second one.
        KeyframeStrip_SetCursorTime(Strip(), kSecond, 0);
        SendMessageW(StripWnd(), WM_PASTE, 0, 0);
        EXPECT_EQ(keys, Keys(fx)) << c.what;
    }
    EXPECT_NEAR(red, Red(25), 0.1);
}

TEST_F(VideoFxWindowTest, TheWindowLetsGoOfADeletedEventAndClosesAtItsNextPaint)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    ASSERT_NE(nullptr, Wnd());
    // The window is told to let go before the event is deleted, so that it holds no pointer to it
    // when the memory goes. The owner reads as null and the strip's source kind as 0, although the
    // window itself is still open.
    VideoFx_GetHooks().pfnWndDetachTarget();
    EXPECT_EQ(nullptr, VideoFxWnd_GetOwner(Wnd()));
    EXPECT_EQ(0, Strip()->source.kind);
    {
        CProjectLock lock(project_, 1);
        // Index 0 is first_, the earlier of the two events on the track.
        Track_DeleteEventAt(project_, track_, 0, 1, 0);
    }
    HWND view = GetDlgItem(VideoFxWnd_GetWindow(Wnd()), IDC_VFX_VIEW);
    // The paint is where the window looks for its lost target. This event is gone, so the window
    // closes; when the target still exists, as after Delete All on a chain, the same paint takes
    // it up again.
    InvalidateRect(view, nullptr, TRUE);
    UpdateWindow(view);
    Pump();
    EXPECT_EQ(nullptr, Wnd());
}

TEST_F(VideoFxWindowTest, TheWindowIsAToolWindowOfTheFrameThatShiftKeepsClosed)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    ASSERT_NE(nullptr, AddBrightness(second_));
    // With Shift held nothing opens.
    SetShift(true);
    PressFxButton(first_);
    EXPECT_EQ(nullptr, Wnd());
    SetShift(false);
    PressFxButton(first_);
    Pump();
    ASSERT_NE(nullptr, Wnd());
    tDOCKITEM* item = MainFrame_FindDockItemBySlot(20);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(item->hwnd, VideoFxWnd_GetWindow(Wnd()));
    // A tool window is owned by the frame and is not its child, so the frame is found with
    // GW_OWNER.
    EXPECT_EQ(frame_, GetWindow(item->hwnd, GW_OWNER));
    // Open, Shift changes nothing: the next event is shown.
    SetShift(true);
    PressFxButton(second_);
    // Shift holds back the opening of a closed window; one that is already open still follows to
    // the next event.
    EXPECT_EQ(second_, VideoFxWnd_GetOwner(Wnd()));
    SetShift(false);
    // The toolbar's pictured buttons: a chain shows chooser, remove, bypass and help, not the
    // media's properties.
    HWND toolbar = Child(IDC_VFX_TOOLBAR);
    ASSERT_NE(nullptr, toolbar);
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0));
    ASSERT_NE(nullptr, images);
    // Five pictures for five buttons: the four that a chain shows and the media's properties
    // button, which is hidden here.
    EXPECT_EQ(5, ImageList_GetImageCount(images));
    EXPECT_TRUE(SendMessageW(toolbar, TB_ISBUTTONHIDDEN, IDC_VFX_MEDIAPROPS, 0));
    for (int id : {IDC_VFX_CHAIN, IDC_VFX_REMOVE, IDC_VFX_BYPASS, IDC_VFX_HELP}) {
        EXPECT_FALSE(SendMessageW(toolbar, TB_ISBUTTONHIDDEN, id, 0)) << id;
        EXPECT_TRUE(SendMessageW(toolbar, TB_ISBUTTONENABLED, id, 0)) << id;
    }
    // The frame's broadcast reaches the open window.
    tKEYFRAMESTRIP* strip = Strip();
    EXPECT_TRUE(strip->view.hwnd && IsWindowVisible(strip->view.hwnd));
    // Closing it empties the slot.
    SendMessageW(item->hwnd, WM_CLOSE, 0, 0);
    Pump();
    // The dock item is not used again after the close: the slot is looked up afresh and has to be
    // empty.
    EXPECT_EQ(nullptr, Wnd());
    EXPECT_EQ(nullptr, MainFrame_FindDockItemBySlot(20));
}

TEST_F(VideoFxWindowTest, ToolTipsAndHelpTopicsNameTheControlUnderThePointer)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    HWND view = GetDlgItem(VideoFxWnd_GetWindow(Wnd()), IDC_VFX_VIEW);
    // Asks for a tip the way the tooltip control does, with a TTN_GETDISPINFOW notice that carries
    // the tool's id. The text is copied at once, since the structure lasts no longer than the
    // call. An id without a tip, such as 4711, gives an empty string.
    auto tip = [&](UINT_PTR id) {
        NMTTDISPINFOW info = {};
        info.hdr.hwndFrom = nullptr;
        info.hdr.idFrom = id;
        info.hdr.code = TTN_GETDISPINFOW;
        SendMessageW(view, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
        return std::wstring(info.lpszText ? info.lpszText : L"");
    };
    const struct {
        UINT_PTR id;
        const wchar_t* text;
    } tips[] = {
        {IDC_VFX_REMOVE, L"Remove Selected Plug-In"}, {IDC_VFX_CHAIN, L"Plug-In Chain..."},
        {IDC_VFX_HELP, L"Plug-In Help"},              {IDC_VFX_MEDIAPROPS, L"Media Properties..."},
        {IDC_VFX_STRIPSTART, L"Go to Beginning of Event"}, {VFX_BADGE_TOOL, L"First"}, {4711, L""},
    };
    for (const auto& t : tips)
        EXPECT_EQ(t.text, tip(t.id)) << t.id;
    // F1 over a control gives its topic; over the toolbar, the button's under the pointer.
    HWND toolbar = Child(IDC_VFX_TOOLBAR);
    // Sends a help request for a control at a screen position and returns the topic the window
    // noted. It also checks that the same topic, and nothing else, popped up; topic 0 has to go
    // with no pop-up at all.
    auto help = [&](HWND control, POINT at) {
        const std::vector<int32_t> popped = helptest::SendHelp(view, control, GetDlgCtrlID(control), at);
        const int topic = VideoFxWnd_GetLastHelpContext(Wnd());
        // The topic pops up from the help file.
        EXPECT_EQ(topic ? std::vector<int32_t>{topic} : std::vector<int32_t>{}, popped);
        return topic;
    };
    RECT tabs;
    GetWindowRect(Child(IDC_VFX_TABS), &tabs);
    EXPECT_EQ(36450, help(Child(IDC_VFX_TABS), POINT{tabs.left + 2, tabs.top + 2}));
    // The strip has a single topic here, given even for a point at the corner of the screen. Only
    // the toolbar needs the exact position, to tell its buttons apart.
    EXPECT_EQ(11950, help(Strip()->view.hwnd, POINT{0, 0}));
    const struct {
        int button, topic;
    } buttons[] = {{IDC_VFX_REMOVE, 9900}, {IDC_VFX_CHAIN, 9700}, {IDC_VFX_HELP, 36850}};
    for (const auto& b : buttons) {
        RECT r = {};
        // TB_GETRECT takes a command id and answers in the toolbar's own coordinates, so the
        // centre of the button is turned into screen coordinates before it goes into the help
        // request.
        SendMessageW(toolbar, TB_GETRECT, b.button, reinterpret_cast<LPARAM>(&r));
        POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(toolbar, &at);
        EXPECT_EQ(b.topic, help(toolbar, at)) << b.button;
    }
}

TEST_F(VideoFxWindowTest, AOnePlugInTargetShowsTheToolbarOnTheTitleRowAndNoTabs)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    {
        CProjectLock lock(project_, 1);
        tNKVIDEOFILTERCACHE* c =
            VideoFx_InsertPlugIn(&first_->props.pVideo->pFadeInTransition, CLSID_NkDissolve, -1, -1);
        ASSERT_NE(nullptr, c);
        VideoFx_SetHostContext(c, first_, VFXCHAIN_FADEIN);
        // The fade gets a length here. Showing a transition on a fade of no length would set the
        // default length, which is the subject of another test.
        Event_EditFades(first_)->nFadeIn = kSecond / 2;
    }
    PressFxButton(first_);
    Pump();
    HWND window = VideoFxWnd_GetWindow(Wnd());
    HWND view = GetDlgItem(window, IDC_VFX_VIEW);
    // The top edge of a control in the view's coordinates, so that the limits below do not depend
    // on where the window stands on the screen.
    auto top = [&](HWND h) {
        RECT r;
        GetWindowRect(h, &r);
        POINT pt = {r.left, r.top};
        ScreenToClient(view, &pt);
        return pt.y;
    };
    struct {
        UINT message;
        bool tabs;
        bool toolbarOnTitle;
        const wchar_t* tip;
    } cases[] = {
        {VFXWM_SHOWEVENT, true, false, L"Plug-In Chain..."},
        {VFXWM_SHOWFADEIN, false, true, L"Replace Plug-In..."},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(1, SendMessageW(window, c.message, 0, reinterpret_cast<LPARAM>(first_)));
        Pump();
        EXPECT_EQ(c.tabs, IsWindowVisible(Child(IDC_VFX_TABS)) != 0) << c.message;
        const int y = top(Child(IDC_VFX_TOOLBAR));
        // Less than 8 pixels from the top means that the toolbar shares the title's row; more than
        // 15 means that it sits further down, with the tabs. The gap between the two limits leaves
        // room for small differences in fonts and borders.
        if (c.toolbarOnTitle)
            EXPECT_LT(y, 8) << c.message;
        else
            EXPECT_GT(y, 15) << c.message;
        NMTTDISPINFOW info = {};
        info.hdr.idFrom = IDC_VFX_CHAIN;
        info.hdr.code = TTN_GETDISPINFOW;
        SendMessageW(view, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_STREQ(c.tip, info.lpszText) << c.message;
        // The page of the plug-in lies below the toolbar and the tabs, above the strip.
        RECT page, strip;
        GetWindowRect(Child(IDC_VFX_PAGE), &page);
        GetWindowRect(Strip()->view.hwnd, &strip);
        EXPECT_TRUE(IsWindowVisible(Child(IDC_VFX_PAGE)));
        // Holds in both layouts: the page may touch the strip's top edge but not run under it.
        EXPECT_LE(page.bottom, strip.top) << c.message;
    }
}

TEST_F(VideoFxWindowTest, TheStripShowsTimesAsTheTimelineDoes)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    ASSERT_NE(nullptr, g_MainTrackView);
    // The main track view belongs to the frame and not to this test, so its format is put back at
    // the end.
    const tTIMEFORMAT saved = g_MainTrackView->timeFormat;
    const int32_t shown = Strip()->view.timeFormat.nKind;
    // Picks a kind that is certain to differ from the strip's present one: 3 if the strip shows 2,
    // otherwise 2. With the same kind the test could not tell whether the change was followed.
    g_MainTrackView->timeFormat.nKind = shown == 2 ? 3 : 2;
    g_Prefs.gridSpacing = 5000000;
    VideoFxWnd_OnChange(0, 0);
    EXPECT_EQ(shown, Strip()->view.timeFormat.nKind) << "only the time display's change is followed";
    VideoFxWnd_OnChange(VFX_CHANGE_TIMEDISPLAY, 0);
    EXPECT_EQ(g_MainTrackView->timeFormat.nKind, Strip()->view.timeFormat.nKind);
    // Grid spacing travels with the time display: 5,000,000 units are half a second.
    EXPECT_EQ(5000000.0, Strip()->view.gridSpacing);
    g_MainTrackView->timeFormat = saved;
}

TEST_F(VideoFxWindowTest, AFadeOfNoLengthGetsTheDefaultLengthWhenItsTransitionIsShown)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    {
        CProjectLock lock(project_, 1);
        tNKVIDEOFILTERCACHE* c =
            VideoFx_InsertPlugIn(&second_->props.pVideo->pFadeInTransition, CLSID_NkDissolve, -1, -1);
        ASSERT_NE(nullptr, c);
        VideoFx_SetHostContext(c, second_, VFXCHAIN_FADEIN);
    }
    // Half a second as the default, to be told apart from the quarter second that the second half
    // of the test sets by hand.
    g_Prefs.defaultTransitionSize = kSecond / 2;
    ASSERT_EQ(0, second_->pFades->nFadeIn);
    PressFxButton(first_);
    Pump();
    HWND window = VideoFxWnd_GetWindow(Wnd());
    // The fade-out of the first event has no transition: showing it changes nothing.
    ASSERT_EQ(1, SendMessageW(window, VFXWM_SHOWFADEOUT, 0, reinterpret_cast<LPARAM>(first_)));
    // A fade without a transition is still accepted as a target, and the message returns 1, but
    // its length stays 0.
    EXPECT_EQ(0, first_->pFades->nFadeOut);
    ASSERT_EQ(1, SendMessageW(window, VFXWM_SHOWFADEIN, 0, reinterpret_cast<LPARAM>(second_)));
    EXPECT_EQ(kSecond / 2, second_->pFades->nFadeIn);
    EXPECT_EQ(kSecond / 2, Strip()->view.visibleSpan) << "the strip spans the fade";
    // A fade that has a length keeps it.
    {
        CProjectLock lock(project_, 1);
        Event_EditFades(second_)->nFadeIn = kSecond / 4;
    }
    // The same message again on the same fade, which now has a length of its own: the default of
    // half a second must not replace the quarter.
    ASSERT_EQ(1, SendMessageW(window, VFXWM_SHOWFADEIN, 0, reinterpret_cast<LPARAM>(second_)));
    EXPECT_EQ(kSecond / 4, second_->pFades->nFadeIn);
}

TEST_F(VideoFxWindowTest, TheSplitterSizesTheStripAndADoubleClickCollapsesIt)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    HWND view = GetDlgItem(VideoFxWnd_GetWindow(Wnd()), IDC_VFX_VIEW);
    HWND strip = Strip()->view.hwnd;
    // Measured in the view's coordinates, the same ones the mouse messages use. A smaller number
    // means a higher strip edge and so a taller strip.
    auto stripTop = [&] {
        RECT r;
        GetWindowRect(strip, &r);
        POINT pt = {r.left, r.top};
        ScreenToClient(view, &pt);
        return pt.y;
    };
    RECT client;
    GetClientRect(view, &client);
    const int start = stripTop();
    // Dragged up: the fraction follows the pointer, and the strip's top goes along with it.
    const int x = client.right / 2, grab = start - 3;
    // Three pixels above the strip's top lies in the splitter's band. The press there takes the
    // mouse capture, and the release gives it back.
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, grab));
    EXPECT_EQ(view, GetCapture());
    SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, grab - 20));
    // Taken after the first move so that the last move can be checked exactly: from 20 to 60
    // pixels above the grab point is 40 more, and the strip's edge has to rise by the same 40.
    const int first = stripTop();
    EXPECT_LT(first, start);
    SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, grab - 60));
    SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(x, grab - 60));
    EXPECT_NE(view, GetCapture());
    // The preference holds the strip's height as a share of 450 pixels, less 5 pixels below the
    // pointer. In a view 400 high with the pointer at 240 this gives (400 - 240 - 5) / 450, about
    // 0.344.
    EXPECT_FLOAT_EQ(static_cast<float>(client.bottom - (grab - 60) - 5) / 450.0f, g_Prefs.pref10355);
    EXPECT_EQ(first - 40, stripTop());
    // Moves without the button held do nothing.
    SendMessageW(view, WM_MOUSEMOVE, 0, MAKELPARAM(x, 40));
    EXPECT_EQ(first - 40, stripTop());
    // A double click in the band collapses the strip to its least height and restores it.
    const int raised = stripTop();
    SendMessageW(view, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, raised - 2));
    const int collapsed = stripTop();
    // The collapsed edge lies lower than the edge the window opened with, so its number is larger.
    // The second double click aims at this new edge, since the band has moved down with it.
    EXPECT_GT(collapsed, start);
    SendMessageW(view, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, collapsed - 2));
    EXPECT_EQ(raised, stripTop());
    // A fraction of 0 gives the same least height; the strip keeps its header row.
    g_Prefs.pref10355 = 0;
    // The preference was changed behind the window's back. Sending the size it already has makes
    // it lay out again with the new value.
    SendMessageW(view, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
    EXPECT_EQ(collapsed, stripTop());
    RECT sr;
    GetClientRect(strip, &sr);
    // Even at its least height the strip keeps room for one header row.
    EXPECT_GE(sr.bottom, KeyframeStrip_GetRowHeight(1));
    // Outside the band a press captures nothing.
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 30));
    EXPECT_NE(view, GetCapture());
    SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(x, 30));
}

TEST_F(VideoFxWindowTest, FittingAFloatingWindowSizesItToThePage)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    HWND window = VideoFxWnd_GetWindow(Wnd());
    HWND page = Child(IDC_VFX_PAGE);
    RECT before;
    GetClientRect(page, &before);
    // The test means something only if the window starts out wider than the 360-pixel page, by
    // more than 20 pixels.
    ASSERT_GT(before.right, 360 + 20) << "wider than the page to begin with";
    SendMessageW(window, VFXWM_FITTOPAGE, 0, 0);
    Pump();
    RECT site, client;
    GetClientRect(page, &site);
    GetClientRect(window, &client);
    EXPECT_EQ(360, site.right) << "the site as wide as the page";
    // The window has to be a little wider than the page for its own margins. A limit of 100 pixels
    // catches a window that was not fitted, without fixing the exact margin.
    EXPECT_LE(client.right, 360 + 100);
    EXPECT_GE(client.right, 360);
    // Fitting again changes nothing.
    SendMessageW(window, VFXWM_FITTOPAGE, 0, 0);
    RECT again;
    GetClientRect(window, &again);
    // Fitting a window that already fits leaves both its width and its height alone, so repeated
    // requests do not make it creep.
    EXPECT_EQ(client.right, again.right);
    EXPECT_EQ(client.bottom, again.bottom);
}

TEST_F(VideoFxWindowTest, RepeatedChangesOfOnePlugInAtOneTimeMergeIntoOneStep)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    // The merge goes by the plug-in and the edited time, so the cursor is put at a known time
    // before the first drag.
    KeyframeStrip_SetCursorTime(Strip(), 0, 0);
    HWND window = VideoFxWnd_GetWindow(Wnd());
    const uint32_t base = UndoCount();
    DragSlider(0, 0.6f);
    ASSERT_EQ(base + 1, UndoCount());
    int32_t kind = 0;
    // The record carries a kind besides its text. A later parameter change can join only a record
    // of this kind, as the last case shows with an inserted keyframe in between.
    UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), &kind);
    EXPECT_EQ(VFXEDIT_PARAM, kind);
    wchar_t text[260] = L"";
    UndoStack_GetTopDescription(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), 0, text, 260);
    EXPECT_STREQ(L"Tovin Brightness Change", text);
    struct {
        const char* what;
        std::function<void()> before;
        uint32_t steps;   // after the drag
    } cases[] = {
        {"the same plug-in at the same time", [] {}, base + 1},
        {"again", [] {}, base + 1},
        {"after the window was activated", [&] { SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0); }, base + 2},
        {"the same again", [] {}, base + 2},
        {"at another time", [&] { KeyframeStrip_SetCursorTime(Strip(), kSecond, 0); }, base + 3},
        {"another plug-in", [&] { KeyframeStrip_SelectRow(Strip(), 1, 0); }, base + 4},
        {"after a step of another kind", [&] {
             KeyframeStrip_SetCursorTime(Strip(), kSecond / 2, 0);
             PressKey(StripWnd(), VK_INSERT);
         }, base + 6},
    };
    float value = 0.55f;
    for (auto& c : cases) {
        c.before();
        // The slider target climbs from 0.60 in the first case to 0.90 in the seventh.
        value += 0.05f;
        DragSlider(0, value);
        EXPECT_EQ(c.steps, UndoCount()) << c.what;
    }
    // Undoing the merged step takes back every change in it.
    KeyframeStrip_SelectRow(Strip(), 0, 0);
    const auto merged = Keys(Fx(first_, 0));
    // Stops at the merged record, the one at base + 1; the undo after the loop takes back that one
    // alone. The effect then has its single first keyframe with the value 0, so all the drags in
    // the record went together.
    while (UndoCount() > base + 1)
        ASSERT_EQ(NK_S_OK, Undo());
    ASSERT_EQ(NK_S_OK, Undo());
    const auto keys = Keys(Fx(first_, 0));
    ASSERT_EQ(1u, keys.size());
    EXPECT_FLOAT_EQ(0.0f, keys[0].second);
    // With a step to redo, a change makes a step of its own.
    ASSERT_EQ(NK_S_OK, Redo());
    KeyframeStrip_SetCursorTime(Strip(), 0, 0);
    DragSlider(0, 0.9f);
    EXPECT_EQ(base + 2, UndoCount());
    (void)merged;
}

TEST_F(VideoFxWindowTest, WithSyncCursorTheStripFollowsPlaybackOfAutomatedTrackChains)
{
    tNKVIDEOFILTERCACHE* fx = nullptr;
    {
        CProjectLock lock(project_, 1);
        // This filter goes on the track's chain and not on an event's, because automation belongs
        // to the track.
        fx = VideoFx_InsertPlugIn(&track_->block.video.pFxChain, CLSID_NkBrightnessFx, -1, -1);
        ASSERT_NE(nullptr, fx);
        VideoFx_SetHostContext(fx, track_, VFXCHAIN_TRACK);
    }
    ASSERT_NE(nullptr, AddBrightness(first_));
    // Installing the window's hooks in SetUp also fills the transport's entry, so playback calls
    // the function that the test calls directly below.
    EXPECT_EQ(&VideoFxWnd_FollowPlayPosition, Transport_GetHooks()->pfnFollowPlayPosition);
    VideoFx_GetHooks().pfnWndOpen(VFXCHAIN_TRACK, track_, nullptr);
    Pump();
    ASSERT_EQ(VFXTARGET_TRACK, VideoFxWnd_GetKind(Wnd()));
    CParamSet* set = reinterpret_cast<CParamSet*>(track_->pParamSet);
    // The parameter set holds the automation mode of the track's effects. Without it the cases
    // could not be set up.
    ASSERT_NE(nullptr, set);
    struct {
        const char* what;
        uint32_t sync;
        int32_t mode;
        bool follows;
    } cases[] = {
        {"automation off", 1, 0, false},
        {"read", 1, 1, true},
        {"write", 1, 2, true},
        {"read without Sync Cursor", 0, 1, false},
    };
    // Each case uses a new time, 0.5 s, 0.75 s, 1 s and 1.25 s, so a cursor left over from the
    // case before cannot pass for a followed one.
    int64_t t = kSecond / 4;
    for (const auto& c : cases) {
        g_Prefs.syncCursor = c.sync;
        ParamSet_SetParamMode(set, PARAM_FXLANE, 0, c.mode, 0);
        ASSERT_EQ(c.mode, ParamSet_GetParamMode(set, PARAM_FXLANE, 0)) << c.what;
        // The cursor starts each case at 0, which is also the value expected when the strip does
        // not follow.
        KeyframeStrip_SetCursorTime(Strip(), 0, 0);
        t += kSecond / 4;
        VideoFxWnd_FollowPlayPosition(t);
        EXPECT_EQ(c.follows ? t : 0, KeyframeStrip_GetCursorTime(Strip())) << c.what;
    }
    // An event's chain does not follow playback.
    g_Prefs.syncCursor = 1;
    // Sync Cursor is on and the track's automation is still in its last mode, so the strip stays
    // at 0 purely because an event's chain is shown.
    PressFxButton(first_);
    KeyframeStrip_SetCursorTime(Strip(), 0, 0);
    VideoFxWnd_FollowPlayPosition(kSecond);
    EXPECT_EQ(0, KeyframeStrip_GetCursorTime(Strip()));
    ParamSet_SetParamMode(set, PARAM_FXLANE, 0, 0, 0);
}

// Boxes shown while a test runs: their texts.
std::vector<std::wstring> g_BoxTexts;
// Stands in for a message box: it notes the text and answers OK at once, so a test does not stop
// and wait for a user. A null text is noted as an empty one.
int NKCALL RecordBoxText(const wchar_t* text)
{
    g_BoxTexts.push_back(text ? text : L"");
    return IDOK;
}

// The user's presets live in the registry, outside the project, and would carry over from one test
// to the next. The key is therefore deleted before and after each test.
class VideoFxPresetTest : public VideoFxWindowTest {
protected:
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kPresetKey);
        g_BoxTexts.clear();
        // The hook goes in before the base fixture is set up and comes out after that is torn
        // down, so a box raised while the window opens or closes is also caught.
        previousHook_ = NkMsgBoxSetNoUIHook(RecordBoxText);
        VideoFxWindowTest::SetUp();
    }
    void TearDown() override
    {
        VideoFxWindowTest::TearDown();
        NkMsgBoxSetNoUIHook(previousHook_);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPresetKey);
    }
    HWND Combo() { return Child(IDC_VFX_PRESETS); }
    // The list's texts in the order shown. The tests compare the whole list, so a wrong order
    // fails as well as a missing name.
    std::vector<std::wstring> Items()
    {
        std::vector<std::wstring> out;
        const int n = static_cast<int>(SendMessageW(Combo(), CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            wchar_t text[260] = L"";
            SendMessageW(Combo(), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
    std::wstring ComboText()
    {
        wchar_t text[260] = L"";
        GetWindowTextW(Combo(), text, 260);
        return text;
    }
    // Sends what the control itself would send to its parent: id and notification code together in
    // wParam, the control's handle in lParam.
    void Command(int id, int code = BN_CLICKED)
    {
        SendMessageW(GetDlgItem(VideoFxWnd_GetWindow(Wnd()), IDC_VFX_VIEW), WM_COMMAND, MAKEWPARAM(id, code),
                     reinterpret_cast<LPARAM>(Child(id)));
    }
    // The name goes into the edit part of the preset list and the save button takes it from there,
    // so no dialog is involved.
    void SaveAs(const wchar_t* name)
    {
        SetWindowTextW(Combo(), name);
        Command(IDC_VFX_SAVEPRESET);
    }
    // The value the plug-in holds right now. Keys reads the states stored in the keyframes, so the
    // two together show that a preset reached both.
    float Value(tNKVIDEOFILTERCACHE* fx)
    {
        float v = -9;
        reinterpret_cast<INkVideoPlugIn*>(fx->pPlugin)->GetParamValue(0, &v);
        return v;
    }

    static constexpr const wchar_t* kPresetKey = L"Software\\Tovin\\Video FX Presets";
    PFNNKMSGBOXHOOK previousHook_ = nullptr;
};

TEST_F(VideoFxPresetTest, ThePlugInsOwnPresetsComeFirstAndTheUsersAfterThem)
{
    tNKVIDEOFILTERCACHE* fx = AddBrightness(first_);
    ASSERT_NE(nullptr, fx);
    PressFxButton(first_);
    Pump();
    ASSERT_TRUE(IsWindowVisible(Combo()));
    ASSERT_TRUE(IsWindowVisible(Child(IDC_VFX_PRESETBAR)));
    const std::vector<std::wstring> own = {L"Neutral", L"Brighten", L"Darken"};
    // The plug-in's own presets keep the order it gives them, which is not alphabetical; the
    // user's are sorted by name.
    EXPECT_EQ(own, Items());
    EXPECT_EQ(L"(Untitled)", ComboText());
    // Two of the user's: listed after the plug-in's, in name order, the saved one selected.
    DragSlider(0, 0.6f);
    SaveAs(L"Mine B");
    DragSlider(0, 0.7f);
    // Saved after Mine B yet listed before it, so the list is ordered by name and not by time of
    // saving.
    SaveAs(L"Mine A");
    EXPECT_EQ((std::vector<std::wstring>{L"Neutral", L"Brighten", L"Darken", L"Mine A", L"Mine B"}), Items());
    EXPECT_EQ(L"Mine A", ComboText());
    IUnknown* plugin = fx->pPlugin;
    EXPECT_EQ(3, VideoFxPreset_GetOwnCount(plugin));
    // Own and user presets share one run of indexes: 0 to 2 are the plug-in's, 3 and 4 the user's.
    // That makes 5 the first index out of range.
    EXPECT_EQ(5, VideoFxPreset_GetCount(plugin, plugin));
    const struct {
        int32_t index;
        NKRESULT result;
        const wchar_t* name;
    } names[] = {{0, NK_S_OK, L"Neutral"}, {2, NK_S_OK, L"Darken"}, {3, NK_S_OK, L"Mine A"},
                 {4, NK_S_OK, L"Mine B"},  {5, static_cast<NKRESULT>(0x8004E00A), L""},
                 {-1, static_cast<NKRESULT>(0x8004E00A), L""}};
    for (const auto& n : names) {
        wchar_t text[260] = L"";
        int32_t length = 260;
        // The length goes in as the size of the buffer. For an index outside the list, below or
        // above, an error code comes back and the text stays empty.
        EXPECT_EQ(n.result, VideoFxPreset_GetName(plugin, plugin, n.index, text, &length)) << n.index;
        EXPECT_STREQ(n.name, text) << n.index;
    }
    // The plug-in's own names cannot be saved over or deleted: the box names the preset, the
    // list stays.
    EXPECT_TRUE(g_BoxTexts.empty());
    // Darken and Neutral belong to the plug-in. Saving over the one and deleting the other each
    // raise a box, which the hook answers, and the five entries stay as they were.
    SaveAs(L"Darken");
    SetWindowTextW(Combo(), L"Neutral");
    Command(IDC_VFX_DELETEPRESET);
    ASSERT_EQ(2u, g_BoxTexts.size());
    EXPECT_EQ(L"The preset 'Darken' is part of the plug-in and cannot be saved or replaced. Please enter a unique name "
              L"for the custom preset.",
              g_BoxTexts[0]);
    EXPECT_EQ(L"The preset 'Neutral' is part of the plug-in and cannot be deleted.", g_BoxTexts[1]);
    EXPECT_EQ(5u, Items().size());
    // Deleting one of the user's asks nothing and leaves no selection.
    SetWindowTextW(Combo(), L"Mine B");
    Command(IDC_VFX_DELETEPRESET);
    EXPECT_EQ((std::vector<std::wstring>{L"Neutral", L"Brighten", L"Darken", L"Mine A"}), Items());
    // -1 is the combo box's answer for no selection.
    EXPECT_EQ(-1, SendMessageW(Combo(), CB_GETCURSEL, 0, 0));
    EXPECT_EQ(2u, g_BoxTexts.size());
    // A plug-in of another class has none of these.
    ASSERT_NE(nullptr, AddBrightness(second_));
    tNKVIDEOFILTERCACHE* other = nullptr;
    {
        CProjectLock lock(project_, 1);
        other = VideoFx_InsertPlugIn(&second_->props.pVideo->pFxChain, CLSID_NkDissolve, -1, -1);
        VideoFx_SetHostContext(other, second_, VFXCHAIN_EVENT);
    }
    ASSERT_NE(nullptr, other);
    // Presets are kept by plug-in class: the dissolve has none of its own, and those saved for the
    // brightness effect do not show up for it.
    EXPECT_EQ(0, VideoFxPreset_GetCount(other->pPlugin, other->pPlugin));
}

TEST_F(VideoFxPresetTest, LoadingAPresetIsOneStepThatKeepsItsNameShown)
{
    tNKVIDEOFILTERCACHE* fx = AddBrightness(first_);
    ASSERT_NE(nullptr, fx);
    PressFxButton(first_);
    Pump();
    KeyframeStrip_SetCursorTime(Strip(), kSecond, 0);
    PressKey(StripWnd(), VK_INSERT);
    const uint32_t before = UndoCount();
    const double plain = Red(25);
    // Setting the selection by message sends no notice to the parent, so the CBN_SELCHANGE that a
    // user's choice would cause is sent separately.
    SendMessageW(Combo(), CB_SETCURSEL, 1, 0);
    Command(IDC_VFX_PRESETS, CBN_SELCHANGE);
    Pump();
    EXPECT_EQ(before + 1, UndoCount());
    wchar_t text[260] = L"";
    UndoStack_GetTopDescription(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), 0, text, 260);
    EXPECT_STREQ(L"Tovin Brightness Preset", text);
    // The preset's values are the keyframe's at the edited time, and the frame there shows them.
    EXPECT_FLOAT_EQ(0.25f, Value(fx));
    const auto keys = Keys(fx);
    ASSERT_EQ(2u, keys.size());
    EXPECT_FLOAT_EQ(0.0f, keys[0].second);
    EXPECT_FLOAT_EQ(0.25f, keys[1].second);
    EXPECT_GT(Red(25), plain + 20);
    EXPECT_EQ(L"Brighten", ComboText());
    // A change on the page afterwards shows the values as no preset.
    DragSlider(0, 0.9f);
    Pump();
    // The list names a preset only as long as the values are those of the preset.
    EXPECT_EQ(L"(Untitled)", ComboText());
    // Undo takes the preset back with the change after it.
    ASSERT_EQ(NK_S_OK, Undo());
    // Two undos, one for the slider drag and one for the preset. The keyframe inserted before them
    // stays, back at 0.
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_FLOAT_EQ(0.0f, Keys(Fx(first_, 0))[1].second);
    EXPECT_NEAR(plain, Red(25), 0.5);
}

TEST_F(VideoFxPresetTest, HelpOfAPlugInWithoutHelpSaysSo)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    Command(IDC_VFX_HELP);
    // The missing help is told in a message box, which the recording hook answers, so the command
    // returns.
    ASSERT_EQ(1u, g_BoxTexts.size());
    EXPECT_EQ(L"The Tovin Brightness plug-in does not include help information.", g_BoxTexts[0]);
}

// The popup menus of the window answered as a user would: the command chosen, and what the menu
// offered (state of each command).
struct tMENUANSWER {
    UINT command = 0;
    std::vector<std::pair<UINT, UINT>> states;   // id, MF_GRAYED | MF_CHECKED bits
};
UINT AnswerMenu(HMENU menu, void* context)
{
    auto* answer = static_cast<tMENUANSWER*>(context);
    answer->states.clear();
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        const UINT id = GetMenuItemID(menu, i);
        // Separators report 0 and submenus -1; neither is a command, so neither is noted.
        if (id == static_cast<UINT>(-1) || id == 0)
            continue;
        // Keeps just the two state bits the tests ask about: 0 means enabled and not checked. The
        // list is emptied at each menu, so it describes the latest one.
        answer->states.push_back({id, GetMenuState(menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED)});
    }
    // The command is set by the test beforehand. 0 stands for a menu closed without a choice,
    // which lets a test read the states and change nothing.
    return answer->command;
}
// A command the menu did not offer gives 0xFFFF, a value the masked states cannot take, so a
// missing item is not mistaken for an enabled one.
UINT StateOf(const tMENUANSWER& a, UINT id)
{
    for (const auto& s : a.states)
        if (s.first == id)
            return s.second;
    return 0xFFFF;
}

// Answers the window's popup menus from answer_. The hook holds a pointer to that member, so
// TearDown removes it before the fixture goes away.
class VideoFxChainTest : public VideoFxWindowTest {
protected:
    void SetUp() override
    {
        VideoFxWindowTest::SetUp();
        VideoFxWnd_SetPopupHook(AnswerMenu, &answer_);
    }
    void TearDown() override
    {
        VideoFxWnd_SetPopupHook(nullptr, nullptr);
        VideoFxWindowTest::TearDown();
    }
    // Adds a plug-in to the track's chain. The flags are set once it is inserted, so NKVFC_POST
    // takes effect with the plug-in already at its place in the chain.
    tNKVIDEOFILTERCACHE* AddToTrack(const GUID& clsid, uint32_t flags = 0)
    {
        CProjectLock lock(project_, 1);
        tNKVIDEOFILTERCACHE* c = VideoFx_InsertPlugIn(&track_->block.video.pFxChain, clsid, -1, -1);
        if (c) {
            VideoFx_SetHostContext(c, track_, VFXCHAIN_TRACK);
            c->dwFlags |= flags;
        }
        return c;
    }
    // Lists the caches themselves and not their names: the tests use several plug-ins of the same
    // class, which can be told apart by pointer alone.
    std::vector<tNKVIDEOFILTERCACHE*> Order(tNKLIST* chain)
    {
        std::vector<tNKVIDEOFILTERCACHE*> out;
        for (int32_t i = 0; i < VideoFx_GetCount(chain); ++i)
            out.push_back(NkVideoPlugin_GetCache(chain, i));
        return out;
    }
    // Presses the tab's button, moves along the strip and lets go over another tab.
    void DragTab(int from, int to, bool cancel = false)
    {
        HWND tabs = Child(IDC_VFX_TABS);
        RECT a, b;
        TabCtrl_GetItemRect(tabs, from, &a);
        TabCtrl_GetItemRect(tabs, to, &b);
        const int y = (a.top + a.bottom) / 2;
        const int x = (a.left + a.right) / 2;
        SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        // The first move goes 20 pixels towards the target, to the right or to the left, so that
        // the press becomes a drag before the pointer reaches the other tab.
        SendMessageW(tabs, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + (b.left > a.left ? 20 : -20), y));
        // The cancel arrives as a command to the window, halfway through. The remaining move and
        // the release are still sent, so the test also shows that they no longer move anything.
        if (cancel)
            SendMessageW(VideoFxWnd_GetWindow(Wnd()), WM_COMMAND, IDCANCEL, 0);
        SendMessageW(tabs, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((b.left + b.right) / 2, y));
        SendMessageW(tabs, WM_LBUTTONUP, 0, MAKELPARAM((b.left + b.right) / 2, y));
    }
    tMENUANSWER answer_;
};

TEST_F(VideoFxChainTest, TheTabMenuBypassesMovesRemovesAndSelectsEachAsOneStep)
{
    tNKVIDEOFILTERCACHE* a = AddBrightness(first_);
    tNKVIDEOFILTERCACHE* b = AddBrightness(first_);
    tNKVIDEOFILTERCACHE* c = AddBrightness(first_);
    ASSERT_TRUE(a && b && c);
    PressFxButton(first_);
    Pump();
    // What the menu offers at each end.
    answer_.command = 0;
    // With no command chosen the call only fills answer_. On the first tab there is nothing to the
    // left, so Move Left is grayed; on the last tab it is Move Right.
    VideoFxWnd_RunPlugInMenu(Wnd(), 0, POINT{0, 0});
    EXPECT_EQ(static_cast<UINT>(MF_GRAYED), StateOf(answer_, VFXCMD_MOVELEFT));
    EXPECT_EQ(0u, StateOf(answer_, VFXCMD_MOVERIGHT));
    EXPECT_EQ(0u, StateOf(answer_, VFXCMD_BYPASS));
    // The select commands are numbered by tab from VFXCMD_SELECTFIRST, and the current tab's one
    // is checked.
    EXPECT_EQ(static_cast<UINT>(MF_CHECKED), StateOf(answer_, VFXCMD_SELECTFIRST));
    VideoFxWnd_RunPlugInMenu(Wnd(), 2, POINT{0, 0});
    EXPECT_EQ(0u, StateOf(answer_, VFXCMD_MOVELEFT));
    EXPECT_EQ(static_cast<UINT>(MF_GRAYED), StateOf(answer_, VFXCMD_MOVERIGHT));
    // Traced through the rows: a, b, c becomes b, a, c when the first moves right, then b, c, a
    // when the last moves left, then b, a when the middle one is removed. Selecting a tab changes
    // the current index and records no step.
    const uint32_t base = UndoCount();
    struct {
        const char* what;
        int32_t index;
        UINT command;
        std::vector<tNKVIDEOFILTERCACHE*> order;
        int32_t current;
        uint32_t steps;
    } cases[] = {
        {"bypass", 1, VFXCMD_BYPASS, {a, b, c}, 0, base + 1},
        {"move right", 0, VFXCMD_MOVERIGHT, {b, a, c}, 0, base + 2},
        {"move left", 2, VFXCMD_MOVELEFT, {b, c, a}, 2, base + 3},
        {"select", 0, VFXCMD_SELECTFIRST + 1, {b, c, a}, 1, base + 3},
        {"remove", 1, VFXCMD_REMOVE, {b, a}, 1, base + 4},
    };
    for (const auto& k : cases) {
        answer_.command = k.command;
        VideoFxWnd_RunPlugInMenu(Wnd(), k.index, POINT{0, 0});
        EXPECT_EQ(k.order, Order(Chain(first_))) << k.what;
        EXPECT_EQ(k.current, VideoFxWnd_GetCurrentIndex(Wnd())) << k.what;
        EXPECT_EQ(k.steps, UndoCount()) << k.what;
    }
    // The bypass was set on b when it stood second. The moves carried the flag along, so the menu
    // of the first tab, where b is now, shows Bypass checked.
    EXPECT_TRUE(b->dwFlags & NKVFC_BYPASSED);
    answer_.command = 0;
    VideoFxWnd_RunPlugInMenu(Wnd(), 0, POINT{0, 0});
    EXPECT_EQ(static_cast<UINT>(MF_CHECKED), StateOf(answer_, VFXCMD_BYPASS)) << "the bypassed one is checked";
    wchar_t text[260] = L"";
    UndoStack_GetTopDescription(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), 0, text, 260);
    EXPECT_STREQ(L"Remove Plug-In", text);
    // Undo brings the removed plug-in back at its place.
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(3, VideoFx_GetCount(Chain(first_)));
    // Removing the last plug-ins closes the window.
    answer_.command = VFXCMD_REMOVE;
    // Three plug-ins are removed from the front. The loop also ends if the window goes earlier,
    // since the menu call needs its record.
    for (int i = 0; i < 3 && Wnd(); ++i)
        VideoFxWnd_RunPlugInMenu(Wnd(), 0, POINT{0, 0});
    Pump();
    EXPECT_EQ(nullptr, Wnd());
    EXPECT_EQ(0, VideoFx_GetCount(Chain(first_)));
}

TEST_F(VideoFxChainTest, ATabDraggedBehindAPlugInKeptLastMovesBeforeIt)
{
    tNKVIDEOFILTERCACHE* a = AddToTrack(CLSID_NkBrightnessFx);
    tNKVIDEOFILTERCACHE* b = AddToTrack(CLSID_NkBrightnessFx);
    // The flag marks a plug-in that stays at the end of the chain, whatever is dropped behind it.
    tNKVIDEOFILTERCACHE* last = AddToTrack(CLSID_NkBrightnessFx, NKVFC_POST);
    ASSERT_TRUE(a && b && last);
    VideoFx_GetHooks().pfnWndOpen(VFXCHAIN_TRACK, track_, nullptr);
    Pump();
    ASSERT_EQ(3, TabCtrl_GetItemCount(Child(IDC_VFX_TABS)));
    const uint32_t base = UndoCount();
    // Cancelled with Esc halfway: nothing moves.
    DragTab(0, 2, true);
    // The order is unchanged and no step was recorded, although the pointer went on to the last
    // tab and was released there.
    EXPECT_EQ((std::vector<tNKVIDEOFILTERCACHE*>{a, b, last}), Order(track_->block.video.pFxChain));
    EXPECT_EQ(base, UndoCount());
    // Onto the last tab: the plug-in kept last stays last, the dragged one is current before it.
    DragTab(0, 2);
    // Dropped on the third tab, the plug-in ends up second, because the third place is kept for
    // the marked one.
    EXPECT_EQ((std::vector<tNKVIDEOFILTERCACHE*>{b, a, last}), Order(track_->block.video.pFxChain));
    EXPECT_EQ(1, VideoFxWnd_GetCurrentIndex(Wnd()));
    // The tab control and the window's record each hold a current index; the two have to agree
    // after a move.
    EXPECT_EQ(1, TabCtrl_GetCurSel(Child(IDC_VFX_TABS)));
    EXPECT_EQ(base + 1, UndoCount());
    // Back to the front.
    DragTab(1, 0);
    EXPECT_EQ((std::vector<tNKVIDEOFILTERCACHE*>{a, b, last}), Order(track_->block.video.pFxChain));
    EXPECT_EQ(0, VideoFxWnd_GetCurrentIndex(Wnd()));
    ASSERT_EQ(NK_S_OK, Undo());
    // A move changes the order and not the number, so its undo leaves three plug-ins in the chain.
    EXPECT_EQ(3, VideoFx_GetCount(track_->block.video.pFxChain));
}

TEST_F(VideoFxChainTest, ATabsSwitchTurnsItsPlugInOffAndOnAsStepsNamedAfterIt)
{
    tNKVIDEOFILTERCACHE* fx = AddBrightness(first_);
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    // The effect is turned up fully before the frame is measured, so that switching it off makes a
    // clear difference.
    const double lit = [&] {
        DragSlider(0, 1.0f);
        return Red(25);
    }();
    HWND tabs = Child(IDC_VFX_TABS);
    RECT r;
    TabCtrl_GetItemRect(tabs, 0, &r);
    // The switch is drawn at the left end of the tab; 10 pixels in from the edge hits it.
    const POINT sw = {r.left + 10, (r.top + r.bottom) / 2};
    // The tab's picture shows the state of the switch: image 0 for on, image 1 for bypassed.
    auto image = [&](int i) {
        TCITEMW item = {};
        item.mask = TCIF_IMAGE;
        TabCtrl_GetItem(tabs, i, &item);
        return item.iImage;
    };
    EXPECT_EQ(0, image(0));
    const uint32_t base = UndoCount();
    struct {
        const wchar_t* step;
        bool bypassed;
    } cases[] = {{L"Tovin Brightness Disable", true}, {L"Tovin Brightness Enable", false}};
    uint32_t n = base;
    for (const auto& c : cases) {
        SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(sw.x, sw.y));
        SendMessageW(tabs, WM_LBUTTONUP, 0, MAKELPARAM(sw.x, sw.y));
        EXPECT_EQ(c.bypassed, (fx->dwFlags & NKVFC_BYPASSED) != 0) << c.bypassed;
        EXPECT_EQ(c.bypassed ? 1 : 0, image(0));
        // Each click adds one record. Two clicks on the same switch do not merge, unlike repeated
        // slider drags.
        EXPECT_EQ(++n, UndoCount());
        wchar_t text[260] = L"";
        UndoStack_GetTopDescription(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), 0, text, 260);
        EXPECT_STREQ(c.step, text);
        if (c.bypassed)
            EXPECT_LT(Red(25), lit - 20) << "the frame without the effect";
        else
            EXPECT_NEAR(lit, Red(25), 1.0);
    }
    // The switch of another tab than the current one works on that tab's plug-in.
    TabCtrl_GetItemRect(tabs, 1, &r);
    // The first tab is the current one while the second tab's switch is pressed. The press alone
    // is enough; no release is sent.
    SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 10, (r.top + r.bottom) / 2));
    EXPECT_TRUE(Fx(first_, 1)->dwFlags & NKVFC_BYPASSED);
    EXPECT_FALSE(fx->dwFlags & NKVFC_BYPASSED);
}

TEST_F(VideoFxChainTest, TheChainMenuWorksOnAllPlugInsAndTheOpenWindowFindsItsTargetAgain)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    const uint32_t base = UndoCount();
    struct {
        UINT command;
        uint32_t bypassed;   // plug-ins bypassed afterwards
        int result;
    } cases[] = {{VFXCMD_BYPASSALL, 2, 0}, {VFXCMD_ENABLEALL, 0, 0}, {VFXCMD_CHOOSER, 0, 1}};
    for (const auto& k : cases) {
        answer_.command = k.command;
        // The menu carries out most commands itself and returns 0. For the chooser it returns 1
        // and changes nothing, so opening the chooser is left to the caller.
        EXPECT_EQ(k.result, VideoFx_RunChainMenu(VFXCHAIN_EVENT, first_, frame_, POINT{0, 0})) << k.command;
        uint32_t bypassed = 0;
        for (int32_t i = 0; i < 2; ++i)
            bypassed += (Fx(first_, i)->dwFlags & NKVFC_BYPASSED) ? 1 : 0;
        EXPECT_EQ(k.bypassed, bypassed) << k.command;
        EXPECT_EQ(0u, StateOf(answer_, VFXCMD_DELETEALL));
    }
    // Bypass All and Enable All made one step each for both plug-ins together; asking for the
    // chooser made none.
    EXPECT_EQ(base + 2, UndoCount());
    // Delete All: one step; the detached window finds the event again at its next paint.
    answer_.command = VFXCMD_DELETEALL;
    EXPECT_EQ(0, VideoFx_RunChainMenu(VFXCHAIN_EVENT, first_, frame_, POINT{0, 0}));
    EXPECT_EQ(0, VideoFx_GetCount(Chain(first_)));
    EXPECT_EQ(base + 3, UndoCount());
    wchar_t text[260] = L"";
    UndoStack_GetTopDescription(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), 0, text, 260);
    EXPECT_STREQ(L"Plug-In Chain Change", text);
    // Replacing the chain's contents makes the window let go of its target, so the owner is null
    // until the next paint.
    EXPECT_EQ(nullptr, VideoFxWnd_GetOwner(Wnd()));
    HWND view = GetDlgItem(VideoFxWnd_GetWindow(Wnd()), IDC_VFX_VIEW);
    InvalidateRect(view, nullptr, TRUE);
    UpdateWindow(view);
    ASSERT_NE(nullptr, Wnd());
    // The event still exists, so the paint finds it again. The window stays open on an empty chain
    // here, whereas removing the last plug-in from the tab menu closes it.
    EXPECT_EQ(first_, VideoFxWnd_GetOwner(Wnd()));
    EXPECT_EQ(0, TabCtrl_GetItemCount(Child(IDC_VFX_TABS)));
    // With nothing in the chain only the chooser is offered.
    answer_.command = 0;
    VideoFx_RunChainMenu(VFXCHAIN_EVENT, first_, frame_, POINT{0, 0});
    for (UINT id : {VFXCMD_BYPASSALL, VFXCMD_ENABLEALL, VFXCMD_DELETEALL})
        EXPECT_EQ(static_cast<UINT>(MF_GRAYED), StateOf(answer_, id)) << id;
    EXPECT_EQ(0u, StateOf(answer_, VFXCMD_CHOOSER));
}

TEST_F(VideoFxChainTest, DroppedPlugInsGoWhereTheirKindFits)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    {
        CProjectLock lock(project_, 1);
        tNKVIDEOFILTERCACHE* t = VideoFx_InsertPlugIn(&first_->props.pVideo->pFadeOutTransition, CLSID_NkDissolve, -1, -1);
        ASSERT_NE(nullptr, t);
        VideoFx_SetHostContext(t, first_, VFXCHAIN_FADEOUT);
        // The fade-out holds a transition and has a length, so it can be shown as a target later
        // in the test.
        Event_EditFades(first_)->nFadeOut = kSecond / 2;
    }
    PressFxButton(first_);
    Pump();
    tPLUGINNODE brightness = {}, dissolve = {};
    // The nodes are filled in by hand with the class id and the video flag; a drag from the
    // plug-in tree would carry nodes of this type.
    brightness.info.guid = CLSID_NkBrightnessFx;
    brightness.info.dwFlags = PIF_VIDEO;
    dissolve.info.guid = CLSID_NkDissolve;
    dissolve.info.dwFlags = PIF_VIDEO;
    tPLUGINNODE* filterNodes[] = {&brightness};
    tPLUGINNODE* transitionNodes[] = {&dissolve};
    tNKLIST* filters = PlugInDrag_CreateList(filterNodes, 1);
    tNKLIST* transitions = PlugInDrag_CreateList(transitionNodes, 1);
    ASSERT_TRUE(filters && transitions);
    RECT tab;
    HWND tabs = Child(IDC_VFX_TABS);
    TabCtrl_GetItemRect(tabs, 0, &tab);
    // Three pixels in from the left edge is the front part of the tab, where a drop means in front
    // of it. OnDrop expects screen coordinates.
    POINT at = {tab.left + 3, (tab.top + tab.bottom) / 2};
    ClientToScreen(tabs, &at);
    // Over the event's chain: a filter may go in front of the first tab, a transition may not.
    EXPECT_EQ(PLUGINDROP_YES, VideoFxWnd_OnDrop(Wnd(), filters, at.x, at.y, 0));
    EXPECT_EQ(PLUGINDROP_NO, VideoFxWnd_OnDrop(Wnd(), transitions, at.x, at.y, 0));
    EXPECT_EQ(0, VideoFxWnd_OnDrop(Wnd(), filters, at.x, at.y, 1));
    const uint32_t base = UndoCount();
    tNKVIDEOFILTERCACHE* before = Fx(first_, 0);
    EXPECT_EQ(1, VideoFxWnd_OnDrop(Wnd(), filters, at.x, at.y, 2));
    ASSERT_EQ(2, VideoFx_GetCount(Chain(first_)));
    // The cache that was first is now second, and the new plug-in becomes the current one at index
    // 0.
    EXPECT_EQ(before, Fx(first_, 1)) << "the new one went before the first tab";
    EXPECT_EQ(0, VideoFxWnd_GetCurrentIndex(Wnd()));
    EXPECT_EQ(2, TabCtrl_GetItemCount(tabs));
    EXPECT_GT(UndoCount(), base);
    // The event's fade-out: the transition replaces the one there; a filter is refused.
    ASSERT_EQ(1, SendMessageW(VideoFxWnd_GetWindow(Wnd()), VFXWM_SHOWFADEOUT, 0, reinterpret_cast<LPARAM>(first_)));
    // The same lists on another target give the opposite answers: a fade takes a transition and
    // refuses a filter. The answer depends on what the window shows, not on the point alone.
    EXPECT_EQ(PLUGINDROP_NO, VideoFxWnd_OnDrop(Wnd(), filters, at.x, at.y, 0));
    EXPECT_EQ(PLUGINDROP_YES, VideoFxWnd_OnDrop(Wnd(), transitions, at.x, at.y, 0));
    const uint32_t steps = UndoCount();
    EXPECT_EQ(1, VideoFxWnd_OnDrop(Wnd(), transitions, at.x, at.y, 2));
    // A fade holds one transition, so the dropped one takes the place of the old one and the count
    // stays 1.
    ASSERT_EQ(1, VideoFx_GetCount(first_->props.pVideo->pFadeOutTransition));
    EXPECT_EQ(steps + 1, UndoCount()) << "the transition was replaced in one step";
    // The replacing edit let the window go; it finds the fade again at its next paint.
    HWND view = GetDlgItem(VideoFxWnd_GetWindow(Wnd()), IDC_VFX_VIEW);
    InvalidateRect(view, nullptr, TRUE);
    UpdateWindow(view);
    ASSERT_NE(nullptr, Wnd());
    EXPECT_EQ(VFXTARGET_FADEOUT, VideoFxWnd_GetKind(Wnd()));
    EXPECT_EQ(first_, VideoFxWnd_GetOwner(Wnd()));
    // The lists stay with the caller: the filter list was used again after its drop, and both are
    // freed here.
    PlugInDrag_FreeList(filters);
    PlugInDrag_FreeList(transitions);
}

TEST_F(VideoFxWindowTest, APictureOfTheWindowOnAnEventWithKeyframes)
{
    tNKVIDEOFILTERCACHE* fx = AddBrightness(first_);
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    g_Prefs.drawKeyframeGradients = 1;
    // Three inserted keyframes at 0.5 s, 1 s and 1.5 s join the one at 0, which makes the four
    // that are counted below.
    for (int64_t t : {kSecond / 2, kSecond, 3 * kSecond / 2}) {
        KeyframeStrip_SetCursorTime(Strip(), t, 0);
        PressKey(StripWnd(), VK_INSERT);
    }
    KeyframeStrip_SetType(Strip(), 4);
    KeyframeStrip_SetCursorTime(Strip(), kSecond, 0);
    // The cursor is on an existing keyframe, so the drag changes its value and adds none.
    DragSlider(0, 0.8f);
    EXPECT_EQ(4, NkVideoKeyframe_GetCount(fx));
    HWND w = VideoFxWnd_GetWindow(Wnd());
    SetWindowPos(w, HWND_TOP, 20, 20, 560, 420, SWP_SHOWWINDOW);
    // The window and all its children are painted before the call returns, so the picture is
    // complete.
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    frametest::WriteWindowShot(w, "TOVIN_VFX_SHOT");
}

// Ends the chooser a test left open: the test then fails instead of waiting in the chooser's loop.
bool g_ChooserWatchdogFired = false;
// A timer of the thread, without a window, so the chooser's own message loop runs it. It stops
// itself at its first call and acts only if a chooser is still open: it notes that and posts
// Cancel.
void CALLBACK ChooserWatchdog(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    if (HWND chooser = PlugInChooser_GetCurrent()) {
        g_ChooserWatchdogFired = true;
        PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_CANCEL, BN_CLICKED), 0);
    }
}

// The video output's chooser, opened on its empty chain, closes on Esc even when the key comes to
// the window that opened it (which took the focus), and on a WM_CLOSE sent from another thread.
TEST_F(VideoFxWindowTest, TheVideoChooserClosesOnEscapeAndOnACloseFromAnotherThread)
{
    for (int how : {0, 1}) {
        SCOPED_TRACE(how == 0 ? "Esc at the window behind it" : "WM_CLOSE from another thread");
        g_ChooserWatchdogFired = false;
        // Declared outside the script, because the thread has to outlive the callback that starts
        // it; it is joined once the chooser has closed.
        std::thread closer;
        plugintest::tSCRIPT script;
        script.run = [&](HWND chooser, HWND) {
            // Twenty seconds is far longer than either way of closing should take. It is started
            // from inside the chooser, whose loop then delivers it.
            SetTimer(nullptr, 0, 20000, ChooserWatchdog);
            if (how == 0) {
                HWND behind = VideoFxWnd_GetWindow(Wnd());
                ASSERT_NE(nullptr, behind);
                // Posted and not sent, so that the key goes through the message loop the chooser
                // is running, although it is addressed to the window behind. Scan code 1 in lParam
                // is the Esc key.
                PostMessageW(behind, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
                PostMessageW(behind, WM_KEYUP, VK_ESCAPE, 0xC0010001);
            } else {
                // A message sent from another thread waits until the chooser's thread takes it in,
                // so the sender must be a thread of its own. It is not joined in this callback,
                // which runs on the thread that has to answer.
                closer = std::thread([chooser] { SendMessageW(chooser, WM_CLOSE, 0, 0); });
            }
        };
        PlugInChooser_SetOpenedHook(plugintest::OnOpened, &script);
        // Returns when the chooser has closed. The hook is then taken off, since it points to a
        // script that lives for one round.
        SendMessageW(frame_, WM_COMMAND, ID_TOOLS_VIDEO_VIDEO_OUTPUT_FX, 0);
        PlugInChooser_SetOpenedHook(nullptr, nullptr);
        if (closer.joinable())
            closer.join();
        // The script ran once; otherwise the checks on closing would pass without a chooser ever
        // having opened.
        EXPECT_EQ(1, script.opened);
        EXPECT_FALSE(g_ChooserWatchdogFired) << "the chooser stayed open";
        EXPECT_EQ(nullptr, PlugInChooser_GetCurrent());
        VideoFxWnd_Close();
        Pump();
    }
}

// The strip's corner toolbar shows all its buttons in a narrow window as in a wide one.
TEST_F(VideoFxWindowTest, TheStripsToolbarShowsEveryButtonAtAnyWidth)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    HWND w = VideoFxWnd_GetWindow(Wnd());
    ASSERT_NE(nullptr, w);
    // From narrow to wide, with an uneven width among them. The window is resized in place, so
    // each step also tests the layout after a change.
    for (int width : {360, 420, 500, 559, 700}) {
        SCOPED_TRACE(width);
        SetWindowPos(w, HWND_TOP, 20, 20, width, 420, SWP_SHOWWINDOW | SWP_NOACTIVATE);
        Pump();
        HWND bar = Strip()->toolbar;
        ASSERT_NE(nullptr, bar);
        ASSERT_TRUE(IsWindowVisible(bar));
        RECT client = {};
        GetClientRect(bar, &client);
        const int buttons = static_cast<int>(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0));
        ASSERT_EQ(7, buttons);
        for (int i = 0; i < buttons; ++i) {
            RECT r = {};
            ASSERT_TRUE(SendMessageW(bar, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)));
            // Both rectangles are in the toolbar's own coordinates, so a button whose right edge
            // passes the client width is cut off.
            EXPECT_LE(r.right, client.right) << "button " << i << " is cut off";
        }
    }
}

// The first pixel of a rendered frame, as 0xRRGGBB.
uint32_t RenderedPixel(tPROJECT* project, int64_t n)
{
    BITMAPINFOHEADER* dib = nullptr;
    void* bits = nullptr;
    tFRAMECACHEENTRY* entry = nullptr;
    uint32_t error = 0;
    // The error value has its top byte set, which no 0xRRGGBB colour has, so a failed render
    // matches none of the expected colours.
    if (VideoEngine_RenderProjectFrame(project, n, 0, &dib, &bits, nullptr, &entry, &error, 0, nullptr, 0, 0, -1) != NK_S_OK)
        return 0xFFFFFFFFu;
    const uint8_t* p = static_cast<const uint8_t*>(bits);
    // The bytes of a pixel lie in the order blue, green, red; they are put together with red on
    // top.
    const uint32_t out = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    VideoEngine_ReleaseProjectFrame(project, 0, entry);
    return out;
}

// A solid colour event after the two clips, from 4 s to 8 s (frames 100 to 199).
tEVENT* AddGeneratedEvent(tPROJECT* project, tTRACK* track, tMEDIA** media)
{
    tMEDIA* colour = nullptr;
    EXPECT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project->mediaPool,
                                                  L"META:\\Video Generator\\{0B3C2A9E-5D6F-4E21-9A7C-3F1E8D2B6C45} (4)",
                                                  &colour, 0, nullptr)));
    tEVENT* e = nullptr;
    EXPECT_EQ(NK_S_OK, Event_Create(&e, project, track, track->nType, 4 * kSecond, nullptr, 4 * kSecond));
    // The checks above report a failure and go on, so both pointers are tested before they are
    // used.
    if (!e || !colour)
        return nullptr;
    e->nLength = 4 * kSecond;
    tTAKE source = {};
    // The offset stays 0, so the event at 4 s shows the generated media from its start. It uses 4
    // s of a media that is 10 s long.
    source.nLength = 4 * kSecond;
    EXPECT_EQ(NK_S_OK, Event_AddTake(project, e, colour, &source, 0, 1, 1));
    EXPECT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    // The project grows to 8 s. The length is brought up to date so that it takes in frames 100 to
    // 199.
    Project_UpdateLength(project, 1, 0);
    *media = colour;
    return e;
}

tEVENT* VideoFxWindowTest::ShowGenerated(tMEDIA** media)
{
    tEVENT* e = AddGeneratedEvent(project_, track_, media);
    if (e) {
        // Opened as the event's generator, which is another target than the event's effects that
        // PressFxButton opens.
        VideoFx_GetHooks().pfnWndOpen(VFXCHAIN_GENERATOR, e, nullptr);
        Pump();
    }
    return e;
}

TEST_F(VideoFxWindowTest, AGeneratedMediasGeneratorIsEditedInTheWindowOneStepAtATime)
{
    tMEDIA* colour = nullptr;
    tEVENT* e = AddGeneratedEvent(project_, track_, &colour);
    ASSERT_NE(nullptr, e);
    // A new colour media starts out black; the drags below build up from there.
    EXPECT_EQ(0x000000u, RenderedPixel(project_, 100));
    // An event without a generator cannot be shown as one: the window stays as it was.
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    ASSERT_NE(nullptr, Wnd());
    HWND window = VideoFxWnd_GetWindow(Wnd());
    // An ordinary clip has no generator, so the request is answered with 0 and the window keeps
    // its target.
    EXPECT_EQ(0, SendMessageW(window, VFXWM_SHOWGENERATOR, 0, reinterpret_cast<LPARAM>(first_)));
    EXPECT_EQ(first_, VideoFxWnd_GetOwner(Wnd()));
    ASSERT_EQ(1, SendMessageW(window, VFXWM_SHOWGENERATOR, 0, reinterpret_cast<LPARAM>(e)));
    EXPECT_EQ(VFXTARGET_GENERATOR, VideoFxWnd_GetKind(Wnd()));
    EXPECT_EQ(e, VideoFxWnd_GetOwner(Wnd()));
    EXPECT_STREQ(L"Video Media Generator", Wnd()->kindTitle);
    EXPECT_STREQ(L"Tovin Solid Color", Wnd()->targetName);
    wchar_t caption[64];
    GetWindowTextW(window, caption, 64);
    EXPECT_STREQ(L"Video Event FX", caption);
    // One tab, the page of the generator's four values, the strip over the media's 10 s.
    EXPECT_EQ(1, TabCtrl_GetItemCount(Child(IDC_VFX_TABS)));
    HWND page = Child(IDC_VFX_PAGE);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(nullptr, GetDlgItem(page, IDC_VFX_PARAM0 + 2 * i)) << i;
    // The strip spans the media's own 10 s, although the event shows 4 s of it: the keyframes
    // belong to the media and not to the event.
    EXPECT_EQ(10 * kSecond, Strip()->view.visibleSpan);
    EXPECT_EQ(0, KeyframeStrip_GetCursorTime(Strip()));
    // Red, then blue up: each drag one step, and the rendered frame takes the colour.
    const uint32_t before = UndoCount();
    DragSlider(0, 1.0f);
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_EQ(0xFF0000u, RenderedPixel(project_, 100));
    // Without this, the next drag on the same plug-in at the same time would join the step before
    // it, and the count would be one short.
    VideoFxWnd_ResetUndoMerge();
    DragSlider(2, 1.0f);
    EXPECT_EQ(before + 2, UndoCount());
    EXPECT_EQ(0xFF00FFu, RenderedPixel(project_, 100));
    // A keyframe at 2 s with green: frame 50 is green, frame 0 keeps magenta, frame 25 between.
    KeyframeStrip_SetCursorTime(Strip(), 2 * kSecond, 0);
    PressKey(StripWnd(), VK_INSERT);
    EXPECT_EQ(before + 3, UndoCount());
    // The media holds a pointer to its generator's list, so the cache is read through that
    // pointer, and again after an undo.
    tNKVIDEOFILTERCACHE* gen = NkVideoPlugin_GetCache(*reinterpret_cast<tNKLIST**>(colour->ppGenPlugInList), 0);
    ASSERT_EQ(2, NkVideoKeyframe_GetCount(gen));
    DragSlider(0, 0.0f);
    VideoFxWnd_ResetUndoMerge();
    DragSlider(2, 0.0f);
    VideoFxWnd_ResetUndoMerge();
    DragSlider(1, 1.0f);
    // The inserted keyframe and three separate drags: four steps on top of the two before.
    EXPECT_EQ(before + 6, UndoCount());
    EXPECT_EQ(0x00FF00u, RenderedPixel(project_, 150));
    EXPECT_EQ(0xFF00FFu, RenderedPixel(project_, 100));
    const uint32_t between = RenderedPixel(project_, 125);
    // Halfway from magenta (FF00FF) to green (00FF00) each channel is near 128. A tolerance of 3
    // allows for rounding.
    EXPECT_NEAR(static_cast<int>(between >> 16), 128, 3);
    EXPECT_NEAR(static_cast<int>((between >> 8) & 0xFF), 128, 3);
    // Undo takes the steps back one by one; the window keeps showing the generator.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(e, VideoFxWnd_GetOwner(Wnd()));
    EXPECT_EQ(VFXTARGET_GENERATOR, VideoFxWnd_GetKind(Wnd()));
    // The three drags are undone while the keyframe stays. It was inserted with the colour of the
    // moment, magenta, so frame 150 shows that again.
    EXPECT_EQ(0xFF00FFu, RenderedPixel(project_, 150));
    ASSERT_EQ(NK_S_OK, Undo());
    gen = NkVideoPlugin_GetCache(*reinterpret_cast<tNKLIST**>(colour->ppGenPlugInList), 0);
    EXPECT_EQ(1, NkVideoKeyframe_GetCount(gen));
    ASSERT_EQ(NK_S_OK, Undo());
    // Five steps back: three drags, the keyframe, and the blue. Only the red of the first drag is
    // left, and the next undo ends at black.
    EXPECT_EQ(0xFF0000u, RenderedPixel(project_, 100));
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(0x000000u, RenderedPixel(project_, 100));
    EXPECT_EQ(before, UndoCount());
    ASSERT_EQ(NK_S_OK, Redo());
    EXPECT_EQ(0xFF0000u, RenderedPixel(project_, 100));
    EXPECT_EQ(e, VideoFxWnd_GetOwner(Wnd()));
    EXPECT_EQ(1, TabCtrl_GetItemCount(Child(IDC_VFX_TABS)));
}

TEST_F(VideoFxWindowTest, TheGeneratorBarSetsFrameSizeAndLengthInOneStepEach)
{
    tMEDIA* colour = nullptr;
    tEVENT* e = ShowGenerated(&colour);
    ASSERT_NE(nullptr, e);
    ASSERT_NE(nullptr, Wnd());
    ASSERT_EQ(VFXTARGET_GENERATOR, VideoFxWnd_GetKind(Wnd()));
    // The bar takes one of the window's slots. It is there for a generated media and goes when
    // another kind of target is shown, as the end of this test checks.
    HWND bar = Wnd()->slots[VFXSLOT_GENBAR].hwnd;
    ASSERT_NE(nullptr, bar);
    EXPECT_TRUE(IsWindowVisible(bar));
    auto text = [&](int id) {
        wchar_t t[64] = L"";
        GetDlgItemTextW(bar, id, t, 64);
        return std::wstring(t);
    };
    // Setting the text by itself commits nothing. The field's value is taken when it loses the
    // focus, so that notice is sent after the text.
    auto type = [&](int id, const std::wstring& value) {
        SetDlgItemTextW(bar, id, value.c_str());
        SendMessageW(bar, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(bar, id)));
    };
    EXPECT_EQ(std::to_wstring(kW), text(IDC_VFX_GENWIDTH));
    EXPECT_EQ(std::to_wstring(kH), text(IDC_VFX_GENHEIGHT));
    tMEDIASTREAM* s = Media_FindStream(colour, MEDIASTREAM_VIDEO);
    const uint32_t before = UndoCount();
    // A new width: one step; the media's frames are that wide and the window still shows it.
    type(IDC_VFX_GENWIDTH, L"64");
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_EQ(64, s->video.pFormat->bmiHeader.biWidth);
    EXPECT_EQ(e, VideoFxWnd_GetOwner(Wnd()));
    EXPECT_EQ(VFXTARGET_GENERATOR, VideoFxWnd_GetKind(Wnd()));
    // The same value again, and text that is no number, change nothing and record no step.
    type(IDC_VFX_GENWIDTH, L"64");
    type(IDC_VFX_GENHEIGHT, L"tall");
    EXPECT_EQ(before + 1, UndoCount());
    // The field shows the media's real height again in place of the text that could not be read.
    EXPECT_EQ(std::to_wstring(kH), text(IDC_VFX_GENHEIGHT));
    // Sizes are held to 8 .. 2048.
    type(IDC_VFX_GENHEIGHT, L"5000");
    // 5000 is over the limit, yet it is not refused: the height becomes 2048, which is a change
    // and so a step.
    EXPECT_EQ(before + 2, UndoCount());
    EXPECT_EQ(L"2048", text(IDC_VFX_GENHEIGHT));
    // A length in the strip's time format: the strip spans it.
    wchar_t five[NKTIME_MAXCHARS];
    // The text is made with the strip's own time format, so the test does not depend on which
    // format is set.
    NkNanoTimeToTextEx(five, &Strip()->view.timeFormat, 5 * kSecond, NKTIME_DURATION);
    type(IDC_VFX_GENLENGTH, five);
    EXPECT_EQ(before + 3, UndoCount());
    EXPECT_EQ(5 * kSecond, s->tLength);
    EXPECT_EQ(5 * kSecond, Strip()->view.visibleSpan);
    // The take covered 4 s of the media before; after the change it covers the new 5 s.
    EXPECT_EQ(5 * kSecond, e->pActiveTake->nLength) << "the event's take covers the new length";
    type(IDC_VFX_GENLENGTH, five);
    EXPECT_EQ(before + 3, UndoCount());
    // Undo brings back the width and the length.
    ASSERT_EQ(NK_S_OK, Undo());
    ASSERT_EQ(NK_S_OK, Undo());
    // Two undos took back the length and the height, so the stream is 10 s long again and the take
    // 4 s. The stream is looked up anew after them.
    s = Media_FindStream(colour, MEDIASTREAM_VIDEO);
    EXPECT_EQ(10 * kSecond, s->tLength);
    EXPECT_EQ(4 * kSecond, e->pActiveTake->nLength);
    EXPECT_EQ(kH, std::abs(s->video.pFormat->bmiHeader.biHeight));
    ASSERT_EQ(NK_S_OK, Undo());
    // The width was the first change and so is the last to come back.
    EXPECT_EQ(kW, s->video.pFormat->bmiHeader.biWidth);
    // Showing the event's own effects takes the bar away.
    ASSERT_NE(nullptr, AddBrightness(e));
    PressFxButton(e);
    EXPECT_EQ(nullptr, Wnd()->slots[VFXSLOT_GENBAR].hwnd);
}

std::function<void(HWND)> s_SheetAction;

// Acts once on the Properties sheet when it shows.
void CALLBACK DriveSheet(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND sheet = testdlg::FindThreadDialog(L"Properties");
    // The timer goes on firing until the sheet has appeared. Without a sheet, or with nothing left
    // to do, this call does nothing.
    if (!sheet || !s_SheetAction)
        return;
    KillTimer(nullptr, id);
    // The action is taken out and the global emptied before it runs, so it runs once. An empty
    // global is also how the test sees that the sheet was shown.
    auto act = std::move(s_SheetAction);
    s_SheetAction = nullptr;
    act(sheet);
}

TEST_F(VideoFxWindowTest, TheMediaPropertiesButtonEditsTheGeneratedMediaInOneStep)
{
    tMEDIA* colour = nullptr;
    tEVENT* e = ShowGenerated(&colour);
    ASSERT_NE(nullptr, e);
    ASSERT_NE(nullptr, Wnd());
    HWND toolbar = Wnd()->toolbar;
    EXPECT_FALSE(SendMessageW(toolbar, TB_ISBUTTONHIDDEN, IDC_VFX_MEDIAPROPS, 0));
    EXPECT_TRUE(SendMessageW(toolbar, TB_ISBUTTONENABLED, IDC_VFX_MEDIAPROPS, 0));
    // Presses the toolbar's button and acts on the sheet from a timer, because the command does
    // not return while the sheet is open. The timer is stopped afterwards too, in case no sheet
    // ever came.
    auto press = [&](std::function<void(HWND sheet, HWND page)> act) {
        s_SheetAction = [act](HWND sheet) { act(sheet, PropSheet_GetCurrentPageHwnd(sheet)); };
        const UINT_PTR timer = SetTimer(nullptr, 0, 30, DriveSheet);
        SendMessageW(GetDlgItem(VideoFxWnd_GetWindow(Wnd()), IDC_VFX_VIEW), WM_COMMAND,
                     MAKEWPARAM(IDC_VFX_MEDIAPROPS, BN_CLICKED), reinterpret_cast<LPARAM>(toolbar));
        KillTimer(nullptr, timer);
        EXPECT_EQ(nullptr, s_SheetAction) << "the sheet showed";
        s_SheetAction = nullptr;
    };
    auto text = [](HWND page, int id) {
        wchar_t t[128] = L"";
        GetDlgItemTextW(page, id, t, 128);
        return std::wstring(t);
    };
    wchar_t five[NKTIME_MAXCHARS];
    NkNanoTimeToTextEx(five, &project_->timeFormat, 5 * kSecond, NKTIME_DURATION);
    // The length the text stands for in the project's time format (it may be rounded to frames).
    int64_t fiveRead = 0;
    // Reading the text back gives the length that the sheet will see. It may differ slightly from
    // 5 s, so the checks below compare with this value and not with 5 * kSecond.
    ASSERT_GE(NkTextToNanoTimeTokenEx(five, &project_->timeFormat, 0, NKTIME_DURATION, &fiveRead, nullptr), 0);
    ASSERT_NEAR(static_cast<double>(5 * kSecond), static_cast<double>(fiveRead), kSecond / 10.0);
    const uint32_t before = UndoCount();
    bool pressed = false;
    std::wstring width, height, stream, rate;
    press([&](HWND sheet, HWND page) {
        // The toolbar button is read while the sheet is open; afterwards it is up again.
        pressed = SendMessageW(toolbar, TB_ISBUTTONPRESSED, IDC_VFX_MEDIAPROPS, 0) != 0;
        width = text(page, IDC_MP_WIDTH);
        height = text(page, IDC_MP_HEIGHT);
        stream = text(page, IDC_MP_STREAM);
        rate = text(page, IDC_MP_RATE);
        SetDlgItemTextW(page, IDC_MP_WIDTH, L"96");
        SetDlgItemTextW(page, IDC_MP_LENGTH, five);
        HWND field = GetDlgItem(page, IDC_MP_FIELDORDER);
        SendMessageW(field, CB_SETCURSEL, 2, 0);
        // Setting the selection sends no notice, so the change notice is sent by hand, as for a
        // user's choice.
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_MP_FIELDORDER, CBN_SELCHANGE), reinterpret_cast<LPARAM>(field));
        // A typed ratio close to a listed one takes the listed one's exact value.
        SendDlgItemMessageW(page, IDC_MP_ASPECT, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        // The selection is cleared first so that the typed text counts. 0.90909 is near 10/11,
        // which is 0.909090..., and the media gets that exact ratio.
        SetDlgItemTextW(page, IDC_MP_ASPECT, L"0.90909");
        SetDlgItemTextW(page, IDC_MP_TAPENAME, L"Reel 7");
        PropSheet_PressButton(sheet, PSBTN_OK);
    });
    EXPECT_TRUE(pressed) << "the button shows pressed while the sheet is open";
    EXPECT_FALSE(SendMessageW(toolbar, TB_ISBUTTONPRESSED, IDC_VFX_MEDIAPROPS, 0));
    EXPECT_EQ(std::to_wstring(kW), width);
    EXPECT_EQ(std::to_wstring(kH), height);
    EXPECT_EQ(L"Video 1", stream);
    EXPECT_EQ(L"25.000 fps", rate);
    // Width, length, field order, pixel ratio and tape name were all changed, and OK makes a
    // single step of them.
    EXPECT_EQ(before + 1, UndoCount());
    tMEDIASTREAM* s = Media_FindStream(colour, MEDIASTREAM_VIDEO);
    EXPECT_EQ(96, s->video.pFormat->bmiHeader.biWidth);
    EXPECT_EQ(fiveRead, s->tLength);
    EXPECT_EQ(2, s->video.desc.nCode);
    EXPECT_DOUBLE_EQ(10.0 / 11.0, s->video.desc.dPixelAspect);
    ASSERT_NE(nullptr, colour->pszTapeName);
    EXPECT_STREQ(L"Reel 7", colour->pszTapeName);
    // The event's take follows the media's new length, just as it does when the length is typed in
    // the bar.
    EXPECT_EQ(fiveRead, e->pActiveTake->nLength);
    // The window still shows the generated media, with its strip over the new length.
    EXPECT_EQ(e, VideoFxWnd_GetOwner(Wnd()));
    EXPECT_EQ(VFXTARGET_GENERATOR, VideoFxWnd_GetKind(Wnd()));
    EXPECT_EQ(fiveRead, Strip()->view.visibleSpan);
    // Undo takes it all back at once.
    ASSERT_EQ(NK_S_OK, Undo());
    s = Media_FindStream(colour, MEDIASTREAM_VIDEO);
    EXPECT_EQ(kW, s->video.pFormat->bmiHeader.biWidth);
    EXPECT_EQ(10 * kSecond, s->tLength);
    EXPECT_NE(2, s->video.desc.nCode);
    // Before the edit there was no tape name; null and an empty string both count as none.
    EXPECT_TRUE(!colour->pszTapeName || !colour->pszTapeName[0]);
    EXPECT_EQ(4 * kSecond, e->pActiveTake->nLength);
    // Cancel, or OK with nothing changed, records nothing; a size past the limits is held to them.
    press([](HWND sheet, HWND) { PropSheet_PressButton(sheet, PSBTN_CANCEL); });
    press([](HWND sheet, HWND) { PropSheet_PressButton(sheet, PSBTN_OK); });
    // The undo above brought the count back to its start, and neither Cancel nor an unchanged OK
    // adds to it.
    EXPECT_EQ(before, UndoCount());
    press([](HWND sheet, HWND page) {
        SetDlgItemTextW(page, IDC_MP_HEIGHT, L"5000");
        PropSheet_PressButton(sheet, PSBTN_OK);
    });
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_EQ(2048, std::abs(Media_FindStream(colour, MEDIASTREAM_VIDEO)->video.pFormat->bmiHeader.biHeight));
    // Undone, the bar shows the media's height again at the media pool's change notice.
    ASSERT_EQ(NK_S_OK, Undo());
    // The undo helper reports a change without flags. The bar is refreshed by the media pool's
    // notice, and its pending paint is carried out before the field is read.
    VideoFxWnd_OnChange(CHG_MEDIAPOOL, 0);
    HWND bar = Wnd()->slots[VFXSLOT_GENBAR].hwnd;
    ASSERT_NE(nullptr, bar);
    UpdateWindow(bar);
    wchar_t shown[16] = L"";
    GetDlgItemTextW(bar, IDC_VFX_GENHEIGHT, shown, 16);
    EXPECT_EQ(std::to_wstring(kH), std::wstring(shown));
}

TEST_F(VideoFxWindowTest, TheChooserOnAGeneratedMediaKeepsItsGeneratorWhenNoneIsChosen)
{
    tMEDIA* colour = nullptr;
    tEVENT* e = ShowGenerated(&colour);
    ASSERT_NE(nullptr, e);
    ASSERT_NE(nullptr, Wnd());
    ASSERT_EQ(VFXTARGET_GENERATOR, VideoFxWnd_GetKind(Wnd()));
    tNKLIST** slot = reinterpret_cast<tNKLIST**>(colour->ppGenPlugInList);
    // Kept to be compared by pointer at the end: the generator must be the same object, not an
    // equal one made anew.
    tNKVIDEOFILTERCACHE* generator = NkVideoPlugin_GetCache(*slot, 0);
    ASSERT_NE(nullptr, generator);
    const uint32_t before = UndoCount();
    // The generator taken out of the chooser's chain, then OK: an empty choice changes nothing.
    plugintest::tSCRIPT script;
    script.run = [](HWND chooser, HWND) {
        // Posted, so that the two commands run in the chooser's own loop after this callback has
        // returned, first the removal and then OK.
        plugintest::Post(chooser, IDC_CHOOSER_REMOVE);
        plugintest::Post(chooser, IDC_CHOOSER_OK);
    };
    PlugInChooser_SetOpenedHook(plugintest::OnOpened, &script);
    SendMessageW(GetDlgItem(VideoFxWnd_GetWindow(Wnd()), IDC_VFX_VIEW), WM_COMMAND,
                 MAKEWPARAM(IDC_VFX_CHAIN, BN_CLICKED), 0);
    PlugInChooser_SetOpenedHook(nullptr, nullptr);
    Pump();
    EXPECT_EQ(1, script.opened);
    EXPECT_EQ(before, UndoCount());
    EXPECT_EQ(1, VideoFx_GetCount(*slot));
    // An empty choice is dropped as a whole. The generator is neither taken out nor replaced, and
    // no step is recorded.
    EXPECT_EQ(generator, NkVideoPlugin_GetCache(*slot, 0));
    EXPECT_EQ(0x000000u, RenderedPixel(project_, 100)) << "the media still draws";
}

TEST_F(VideoFxWindowTest, AMediasOwnEffectsAreEditedInTheWindowAndShowInEveryEventOfIt)
{
    tNKVIDEOFILTERCACHE* fx = nullptr;
    {
        CProjectLock lock(project_, 1);
        // The effect is put on the media itself, so it works on the media's pictures wherever they
        // are used and not on one event.
        fx = VideoFx_InsertPlugIn(reinterpret_cast<tNKLIST**>(&media_->pMediaFx), CLSID_NkBrightnessFx, -1, -1);
        ASSERT_NE(nullptr, fx);
        VideoFx_SetHostContext(fx, media_, VFXCHAIN_MEDIA);
    }
    // Frame 10 lies in the first event and frame 55 in the second, at 2.2 s.
    const double plainFirst = Red(10), plainSecond = Red(55);
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    HWND window = VideoFxWnd_GetWindow(Wnd());
    // Only a media of the project's pool, asked for with 1, is shown.
    EXPECT_EQ(0, SendMessageW(window, VFXWM_SHOWMEDIA, 1, reinterpret_cast<LPARAM>(first_)));
    EXPECT_EQ(0, SendMessageW(window, VFXWM_SHOWMEDIA, 0, reinterpret_cast<LPARAM>(media_)));
    EXPECT_EQ(first_, VideoFxWnd_GetOwner(Wnd()));
    ASSERT_EQ(1, SendMessageW(window, VFXWM_SHOWMEDIA, 1, reinterpret_cast<LPARAM>(media_)));
    EXPECT_EQ(VFXTARGET_MEDIA, VideoFxWnd_GetKind(Wnd()));
    EXPECT_EQ(media_, VideoFxWnd_GetOwner(Wnd()));
    wchar_t caption[64];
    GetWindowTextW(window, caption, 64);
    EXPECT_STREQ(L"Media FX", caption);
    EXPECT_STREQ(L"clip.avi", Wnd()->targetName);
    // The strip spans the whole length of the media's video stream, not the 2 s that one event
    // shows.
    EXPECT_EQ(Media_FindStream(media_, MEDIASTREAM_VIDEO)->tLength, Strip()->view.visibleSpan);
    EXPECT_EQ(1, TabCtrl_GetItemCount(Child(IDC_VFX_TABS)));
    // One drag brightens both events of the media, in one step that undo takes back.
    const uint32_t before = UndoCount();
    DragSlider(0, 1.0f);
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_GT(Red(10), plainFirst + 40);
    EXPECT_GT(Red(55), plainSecond + 40);
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_NEAR(plainFirst, Red(10), 0.5);
    EXPECT_NEAR(plainSecond, Red(55), 0.5);
    EXPECT_EQ(media_, VideoFxWnd_GetOwner(Wnd()));
    // After the undo the window still shows the media, and the effect added before the edits is
    // still in its chain.
    EXPECT_EQ(VFXTARGET_MEDIA, VideoFxWnd_GetKind(Wnd()));
    EXPECT_EQ(1, VideoFx_GetCount(static_cast<tNKLIST*>(media_->pMediaFx)));
    ASSERT_EQ(NK_S_OK, Redo());
    EXPECT_GT(Red(10), plainFirst + 40);
}

TEST_F(VideoFxWindowTest, OpeningACompositeModeGivesItsFirstPlugIn)
{
    tNKVIDEOFILTERCACHE* blend = nullptr;
    {
        CProjectLock lock(project_, 1);
        blend = VideoFx_InsertPlugIn(&track_->block.video.composite.pCompositorChain, CLSID_NkBlendCompositor, -1, -1);
        ASSERT_NE(nullptr, blend);
        VideoFx_SetHostContext(blend, track_, VFXCHAIN_COMPOSITOR);
    }
    // Without a track there is nothing to open, and null comes back. With a track, the compositor
    // in its chain is returned and the window shows it.
    EXPECT_EQ(nullptr, VideoFxWnd_OpenCompositeMode(nullptr, nullptr, 0));
    EXPECT_EQ(blend, VideoFxWnd_OpenCompositeMode(track_, nullptr, 0));
    ASSERT_NE(nullptr, Wnd());
    EXPECT_EQ(VFXTARGET_COMPOSITE, VideoFxWnd_GetKind(Wnd()));
    EXPECT_EQ(track_, VideoFxWnd_GetOwner(Wnd()));
    EXPECT_TRUE(g_PendingChanges & 0x800);
}

// ---- FX packages ----

std::function<void(HWND)> s_DialogAct;
std::vector<std::wstring> s_BoxTexts;
// The button that AnswerBox reports as pressed. SetUp puts it back to OK for each test.
int s_BoxAnswer = IDOK;

// Acts on the next dialog of the thread once it shows.
void CALLBACK DriveDialog(HWND, UINT, UINT_PTR id, DWORD)
{
    // Asks for any dialog of the thread, whatever its caption; until there is one, the timer keeps
    // trying.
    HWND dialog = testdlg::FindThreadDialog();
    if (!dialog)
        return;
    KillTimer(nullptr, id);
    // Moved out before it runs, because the action may store a new one for the dialog after this.
    // Clearing the global afterwards would wipe that out.
    auto act = std::move(s_DialogAct);
    s_DialogAct = nullptr;
    if (act)
        act(dialog);
}

std::vector<int32_t> s_HelpTopics;

// Stands in for the help pop-up and notes the topic asked for.
int NKCALL TakeHelp(const tNKHELPREQUEST* r)
{
    s_HelpTopics.push_back(r->topic);
    return 1;
}

// Answers a box with the prepared button and notes its text, so a test can check the question as
// well as what each answer leads to.
int NKCALL AnswerBox(const wchar_t* text)
{
    s_BoxTexts.push_back(text);
    return s_BoxAnswer;
}

// Saves and uses packages through the window's chooser. It works on a plug-in store of its own,
// and the packages a test stored are deleted afterwards.
class VideoFxPackageTest : public VideoFxWindowTest {
protected:
    void SetUp() override
    {
        VideoFxWindowTest::SetUp();
        // A plug-in store of the test's own: the tree the windows organise is kept there.
        previousStore_ = PlugInStore_Get();
        // Deletes what a run that was broken off may have left, so that the store opened next is
        // empty.
        NkMetric_DeleteStore(kStoreRoot, kStoreVersion, kStoreSub);
        ASSERT_EQ(0, NkMetric_Open(&store_, kStoreRoot, kStoreVersion, kStoreSub));
        PlugInStore_Set(store_);
        previousBox_ = NkMsgBoxSetNoUIHook(AnswerBox);
        s_BoxTexts.clear();
        s_HelpTopics.clear();
        s_BoxAnswer = IDOK;
        // The hook calls script_ each time a chooser opens, so one script object serves every
        // chooser of a test; RunChooser changes its steps.
        PlugInChooser_SetOpenedHook(plugintest::OnOpened, &script_);
    }
    void TearDown() override
    {
        PlugInChooser_SetOpenedHook(nullptr, nullptr);
        NkMsgBoxSetNoUIHook(previousBox_);
        // Works on a finished list, so the packages are not deleted while they are being
        // enumerated.
        for (const tFXPACKAGEINFO& p : Stored())
            FXPackage_DeletePackage(&p.clsid);
        // The earlier store is put back before this one is closed, so the current store is never a
        // closed one.
        PlugInStore_Set(previousStore_);
        NkMetric_Close(store_);
        NkMetric_DeleteStore(kStoreRoot, kStoreVersion, kStoreSub);
        VideoFxWindowTest::TearDown();
    }
    // The packages this test stored (their names begin so).
    static std::vector<tFXPACKAGEINFO> Stored()
    {
        std::vector<tFXPACKAGEINFO> out;
        INkFXPackageEnum* e = nullptr;
        if (FAILED(FXPackage_CreateEnumerator(&e)))
            return out;
        tFXPACKAGEINFO item;
        // The first seven characters, "Window ", mark a package as this test's. A test has to name
        // its packages like that, or they are neither found here nor deleted in TearDown.
        while (e->Next(1, &item, nullptr) == S_OK)
            if (wcsncmp(item.szName, L"Window ", 7) == 0)
                out.push_back(item);
        e->Release();
        return out;
    }
    // Runs the window's chooser with the steps; they end by closing it.
    void RunChooser(std::function<void(HWND chooser, HWND explorer)> steps)
    {
        // The steps run from the opened hook. The command returns after the chooser has closed, so
        // what follows RunChooser sees the finished result. Steps that do not close the chooser
        // would leave it waiting.
        script_.run = std::move(steps);
        SendMessageW(GetDlgItem(VideoFxWnd_GetWindow(Wnd()), IDC_VFX_VIEW), WM_COMMAND,
                     MAKEWPARAM(IDC_VFX_CHAIN, BN_CLICKED), 0);
        Pump();
    }
    // In the chooser: Save As, the name typed in the dialog and OK pressed, then the chooser closed
    // with the button.
    void SaveAs(HWND chooser, const wchar_t* name, int close)
    {
        // Runs later from a timer, when SaveAs has already returned, so its arguments are captured
        // by value. The list of stored names is noted before the new name is typed.
        s_DialogAct = [=, this](HWND dialog) {
            HWND combo = GetDlgItem(dialog, IDC_SAVEPACKAGE_NAME);
            names_.clear();
            for (int i = 0, n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); i < n; ++i) {
                wchar_t text[260] = L"";
                SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                names_.push_back(text);
            }
            SetWindowTextW(combo, name);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            // Posted, so that the chooser handles its closing button once the Save As dialog is
            // out of the way.
            plugintest::Post(chooser, close);
        };
        // The timer is started before the command is posted, because the dialog runs its own loop
        // and leaves no other chance to act on it.
        SetTimer(nullptr, 0, 30, DriveDialog);
        plugintest::Post(chooser, IDC_CHOOSER_SAVEAS);
    }
    tNKLIST* PackageDrag(const tFXPACKAGEINFO& p)
    {
        // The node is a member of the fixture, so it is still there while a test uses the list
        // made from it.
        node_ = {};
        node_.info.guid = p.clsid;
        wcscpy(node_.info.szName, p.szName);
        node_.info.dwFlags = PIF_PACKAGE | PIF_VIDEO;
        tPLUGINNODE* nodes[] = {&node_};
        return PlugInDrag_CreateList(nodes, 1);
    }

    static constexpr const wchar_t* kStoreRoot = L"Tovin Tests";
    static constexpr const wchar_t* kStoreSub = L"Video FX Packages";
    static constexpr uint32_t kStoreVersion = 0x5000086;
    plugintest::tSCRIPT script_;
    HNKMETRIC store_ = nullptr;
    HNKMETRIC previousStore_ = nullptr;
    PFNNKMSGBOXHOOK previousBox_ = nullptr;
    std::vector<std::wstring> names_;
    tPLUGINNODE node_ = {};
};

TEST_F(VideoFxPackageTest, AChainSavedAsAPackageIsDroppedOnAnotherEventAsOneStep)
{
    // An event's brightness keyed at 0 and 1 s (+0.5 there), saved from the chooser.
    tNKVIDEOFILTERCACHE* fx = AddBrightness(first_);
    ASSERT_NE(nullptr, fx);
    PressFxButton(first_);
    Pump();
    KeyframeStrip_SetCursorTime(Strip(), kSecond, 0);
    PressKey(StripWnd(), VK_INSERT);
    DragSlider(0, 0.75f);
    const auto keys = Keys(fx);
    ASSERT_EQ(2u, keys.size());
    // Frame 75 is at 3 s, which is 1 s into the second event, the place of the lifted keyframe in
    // the package.
    const double plainSecond = Red(75);   // 1 s into the second event
    const uint32_t steps = UndoCount();
    RunChooser([&](HWND chooser, HWND) {
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(chooser, IDC_CHOOSER_SAVEAS)));
        // The chooser is left with Cancel: the package is stored by then, and the event's chain is
        // not changed.
        SaveAs(chooser, L"Window Lift", IDC_CHOOSER_CANCEL);
    });
    EXPECT_EQ(1, script_.opened);
    EXPECT_EQ(steps, UndoCount()) << "saving a package changes nothing of the project";
    const std::vector<tFXPACKAGEINFO> stored = Stored();
    ASSERT_EQ(1u, stored.size());
    EXPECT_STREQ(L"Window Lift", stored[0].szName);
    EXPECT_EQ(NKFXPKG_VIDEOFX, stored[0].nKind);
    EXPECT_EQ(NKFXPKG_COMPAT_VIDEO, stored[0].nCompatibility);
    // The tree lists it under Filter Packages.
    tPLUGINNODE* tree = CreatePlugInTree(0);
    ASSERT_NE(nullptr, tree);
    EXPECT_NE(nullptr, PlugInTree_FindNodeByGuid(PlugInTree_FindFolder(tree, PLUGINFOLDER_FILTERPACKAGES), stored[0].clsid));
    // The tree is a copy built for this check and is freed by the test.
    PlugInTree_Free(tree);

    // Dropped on the second event's window: over it the frame shows, the drop is one step.
    ASSERT_EQ(1, SendMessageW(VideoFxWnd_GetWindow(Wnd()), VFXWM_SHOWEVENT, 0, reinterpret_cast<LPARAM>(second_)));
    tNKLIST* drag = PackageDrag(stored[0]);
    ASSERT_NE(nullptr, drag);
    RECT r;
    GetWindowRect(Child(IDC_VFX_TABS), &r);
    const POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    EXPECT_EQ(PLUGINDROP_YES, VideoFxWnd_OnDrop(Wnd(), drag, at.x, at.y, 0));
    EXPECT_EQ(1, VideoFxWnd_OnDrop(Wnd(), drag, at.x, at.y, 2));
    // The second event had no effects, so the one it has now came from the package.
    ASSERT_EQ(1, VideoFx_GetCount(Chain(second_)));
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(second_, VideoFxWnd_GetOwner(Wnd()));
    EXPECT_EQ(1, TabCtrl_GetItemCount(Child(IDC_VFX_TABS)));
    tNKVIDEOFILTERCACHE* copy = Fx(second_, 0);
    // The event gets a plug-in of its own. Sharing the first event's would make later edits show
    // in both.
    EXPECT_NE(fx, copy);
    EXPECT_EQ(keys, Keys(copy)) << "the same keyframes: both events are 2 s long";
    EXPECT_GT(Red(75), plainSecond + 40) << "the second event is lifted at 1 s";
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(0, VideoFx_GetCount(Chain(second_)));
    EXPECT_NEAR(plainSecond, Red(75), 0.5);
    ASSERT_EQ(NK_S_OK, Redo());
    EXPECT_EQ(1, VideoFx_GetCount(Chain(second_)));
    PlugInDrag_FreeList(drag);
}

TEST_F(VideoFxPackageTest, AddingAPackageInTheChooserReplacesTheChainAndSavingItsNameAgainAsks)
{
    tNKVIDEOFILTERCACHE* fx = AddBrightness(first_);
    ASSERT_NE(nullptr, fx);
    PressFxButton(first_);
    Pump();
    DragSlider(0, 1.0f);
    RunChooser([&](HWND chooser, HWND) { SaveAs(chooser, L"Window Full", IDC_CHOOSER_CANCEL); });
    ASSERT_EQ(1u, Stored().size());
    // The package's id, kept to show later that saving under the same name replaces the package
    // and does not add another.
    const GUID id = Stored()[0].clsid;

    // Two plug-ins on the second event; the chooser adds the package in their place.
    ASSERT_NE(nullptr, AddBrightness(second_));
    ASSERT_NE(nullptr, AddBrightness(second_));
    ASSERT_EQ(1, SendMessageW(VideoFxWnd_GetWindow(Wnd()), VFXWM_SHOWEVENT, 0, reinterpret_cast<LPARAM>(second_)));
    const uint32_t steps = UndoCount();
    RunChooser([&](HWND chooser, HWND explorer) {
        plugintest::Pick(explorer, L"Window Full");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(chooser, IDC_CHOOSER_ADD)));
        // Sent and not posted, so the package has been added when the chain bar is read in the
        // next line. The bar shows one tab, although the event had two plug-ins.
        SendMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_ADD, BN_CLICKED), 0);
        EXPECT_EQ((std::vector<std::wstring>{L"Tovin Brightness"}),
                  plugintest::TabTexts(GetDlgItem(chooser, IDC_CHOOSER_CHAINBAR)));
        plugintest::Post(chooser, IDC_CHOOSER_OK);
    });
    ASSERT_EQ(1, VideoFx_GetCount(Chain(second_)));
    EXPECT_EQ(steps + 1, UndoCount()) << "the chooser's change is one step";
    EXPECT_EQ(Keys(fx), Keys(Fx(second_, 0))) << "made from the package's state";

    // Saving under the same name: the question comes; Cancel brings the dialog back, whose
    // Cancel ends it; OK replaces the package under its id.
    s_BoxAnswer = IDCANCEL;
    RunChooser([&](HWND chooser, HWND) {
        s_DialogAct = [=](HWND dialog) {
            // The name in small letters still counts as the existing one, so names are compared
            // without regard to case.
            SetWindowTextW(GetDlgItem(dialog, IDC_SAVEPACKAGE_NAME), L"window full");
            // The action for the second dialog is stored before OK is sent, since that OK leads to
            // the question and, after Cancel, to the dialog again. A new timer is needed because
            // the first one has stopped itself.
            s_DialogAct = [=](HWND again) {
                // F1 on the name asks for its pop-up help.
                HELPINFO help = {sizeof(help), HELPINFO_WINDOW, IDC_SAVEPACKAGE_NAME,
                                 GetDlgItem(again, IDC_SAVEPACKAGE_NAME), 0, {0, 0}};
                // The help hook is in place for this one message and is then put back.
                PFNNKHELPHOOK previous = NkHelp_SetHook(TakeHelp);
                SendMessageW(again, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
                NkHelp_SetHook(previous);
                SendMessageW(again, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                plugintest::Post(chooser, IDC_CHOOSER_CANCEL);
            };
            SetTimer(nullptr, 0, 30, DriveDialog);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        };
        SetTimer(nullptr, 0, 30, DriveDialog);
        plugintest::Post(chooser, IDC_CHOOSER_SAVEAS);
    });
    ASSERT_EQ(1u, s_BoxTexts.size());
    EXPECT_NE(std::wstring::npos, s_BoxTexts[0].find(L"'window full' already exists"));
    EXPECT_EQ(std::vector<int32_t>{32850}, s_HelpTopics) << "the dialog came back and F1 there asked for help";
    s_BoxAnswer = IDOK;
    // The answer is OK this time, so the same question leads to the replacement.
    RunChooser([&](HWND chooser, HWND) { SaveAs(chooser, L"Window Full", IDC_CHOOSER_CANCEL); });
    EXPECT_NE(names_.end(), std::find(names_.begin(), names_.end(), std::wstring(L"Window Full")))
        << "the dialog offers the stored names";
    // Still one package, under the id noted before.
    ASSERT_EQ(1u, Stored().size());
    EXPECT_EQ(id, Stored()[0].clsid) << "replaced under its id";
}

TEST_F(VideoFxPackageTest, PackageDataOfAChainListReadsBackIntoAChainOfOne)
{
    // A limit of -1 lets the chain take any number of entries here; the chain made with 1 below
    // holds a single one.
    tPLUGINCHAIN* chain = PlugInChain_Create(-1);
    ASSERT_NE(nullptr, chain);
    // Five arbitrary bytes. Writing and reading treat the state as plain data, so no plug-in has
    // to understand them.
    const uint8_t state[] = {9, 8, 7, 6, 5};
    for (const GUID& id : {CLSID_NkBrightnessFx, CLSID_NkDissolve, CLSID_NkBrightnessFx}) {
        ASSERT_EQ(NK_S_OK, PlugInChain_Insert(chain, -1, id, L"x", 0));
        tPLUGINCHAINENTRY* e = PlugInChain_GetAt(chain, chain->nCount - 1);
        e->hState1 = GlobalAlloc(GMEM_MOVEABLE, sizeof(state));
        memcpy(GlobalLock(e->hState1), state, sizeof(state));
        GlobalUnlock(e->hState1);
        e->cbState1 = sizeof(state);
    }
    chain->nTargetLength = 3 * kSecond;
    IStream* stream = nullptr;
    HGLOBAL memory = nullptr;
    ASSERT_EQ(NK_S_OK, PlugInChooser_WriteVideoPackageData(chain, &stream, &memory));
    STATSTG st = {};
    stream->Stat(&st, STATFLAG_NONAME);
    // 8 bytes in front, then for each entry 16 for the class id, 4 for the state size and 5 for
    // the state, and 8 at the end: 8 + 3 * 25 + 8 = 91.
    EXPECT_EQ(8u + 3 * (16 + 4 + sizeof(state)) + 8, st.cbSize.QuadPart);
    // Copies the first bytes of the written data into a new block, so each case below can cut the
    // data wherever it needs to.
    const auto copyOf = [&](size_t bytes) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
        memcpy(GlobalLock(h), GlobalLock(memory), bytes);
        GlobalUnlock(memory);
        GlobalUnlock(h);
        return h;
    };
    // Into a chain of one: only the first is read, in place of what it held.
    tPLUGINCHAIN* one = PlugInChain_Create(1);
    ASSERT_EQ(NK_S_OK, PlugInChain_Insert(one, -1, CLSID_NkDissolve, L"old", 0));
    // Three entries are in the data and one fits. The first is taken and the old dissolve is gone,
    // and this counts as success.
    EXPECT_EQ(NK_S_OK, PlugInChooser_ReadVideoPackageData(one, copyOf(st.cbSize.LowPart), 0));
    ASSERT_EQ(1, one->nCount);
    EXPECT_EQ(CLSID_NkBrightnessFx, PlugInChain_GetAt(one, 0)->clsid);
    EXPECT_EQ(static_cast<int32_t>(sizeof(state)), PlugInChain_GetAt(one, 0)->cbState1);
    EXPECT_EQ(-1, PlugInChain_GetAt(one, 0)->nGraphIndex);
    // Cut inside the second entry's state: what was read stays, bad data is reported.
    tPLUGINCHAIN* all = PlugInChain_Create(-1);
    // 55 bytes: the 8 in front, the whole first entry of 25, the second's class id and size in 20,
    // and 2 of its 5 state bytes. The first entry is kept, the second is not.
    EXPECT_EQ(NK_E_BADDATA, PlugInChooser_ReadVideoPackageData(all, copyOf(8 + 25 + 20 + 2), 1));
    EXPECT_EQ(1, all->nCount);
    // Six bytes are fewer than the 8 in front. The entry read before is gone as well, so the chain
    // is emptied before reading starts.
    EXPECT_EQ(NK_E_BADDATA, PlugInChooser_ReadVideoPackageData(all, copyOf(6), 1));
    EXPECT_EQ(0, all->nCount);
    // An empty chain is not written.
    IStream* none = nullptr;
    HGLOBAL nothing = nullptr;
    // The failed read left this chain empty, which makes it the case for writing nothing; the
    // stream pointer stays null.
    EXPECT_EQ(NK_E_INVALIDARG, PlugInChooser_WriteVideoPackageData(all, &none, &nothing));
    EXPECT_EQ(nullptr, none);
    stream->Release();
    PlugInChain_Free(chain, 1);
    PlugInChain_Free(one, 1);
    PlugInChain_Free(all, 1);
}

TEST_F(VideoFxPackageTest, APackageDraggedFromThePlugInManagerOntoTheWindowGoesToItsChain)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    DragSlider(0, 0.9f);
    RunChooser([&](HWND chooser, HWND) { SaveAs(chooser, L"Window Drag", IDC_CHOOSER_CANCEL); });
    ASSERT_EQ(1u, Stored().size());
    ASSERT_EQ(1, SendMessageW(VideoFxWnd_GetWindow(Wnd()), VFXWM_SHOWEVENT, 0, reinterpret_cast<LPARAM>(second_)));
    HWND window = VideoFxWnd_GetWindow(Wnd());
    // The window takes 20 to 580 across and the manager 620 to 940, so they do not overlap and the
    // drag really passes from one to the other.
    SetWindowPos(window, HWND_TOP, 20, 20, 560, 420, SWP_SHOWWINDOW);
    ASSERT_EQ(1, PlugInManager_Toggle(frame_, 0));
    HWND manager = PlugInManager_GetWindow();
    SetWindowPos(manager, HWND_TOP, 620, 20, 320, 420, SWP_SHOWWINDOW);
    Pump();
    HWND tv = GetDlgItem(manager, IDC_CHOOSER_EXPLORER);
    HTREEITEM item = plugintest::FindItem(tv, TreeView_GetRoot(tv), L"Window Drag");
    ASSERT_NE(nullptr, item);
    // The item is scrolled into view first, as the drag starts at its place in the tree.
    TreeView_EnsureVisible(tv, item);
    plugintest::BeginDrag(manager, tv, item);
    RECT r;
    GetWindowRect(Child(IDC_VFX_TABS), &r);
    const POINT over = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    const uint32_t steps = UndoCount();
    // With false the pointer moves over the window and holds the button; with true it lets go
    // there. The drop frame shows in between and has to be gone after the drop.
    plugintest::DragTo(manager, over, false);
    EXPECT_TRUE(Wnd()->flags & VFXWF_DROPFRAME) << "the frame shows over the window";
    plugintest::DragTo(manager, over, true);
    EXPECT_FALSE(Wnd()->flags & VFXWF_DROPFRAME);
    ASSERT_EQ(1, VideoFx_GetCount(Chain(second_)));
    EXPECT_EQ(steps + 1, UndoCount());
    // The package was saved from the first event, so the dropped copy must have the same keyframe
    // times and values.
    EXPECT_EQ(Keys(Fx(first_, 0)), Keys(Fx(second_, 0)));
    EXPECT_EQ(1, TabCtrl_GetItemCount(Child(IDC_VFX_TABS)));
    PlugInManager_Toggle(frame_, 1);
    Pump();
}

TEST_F(VideoFxPackageTest, ATransitionIsSavedIntoTheShownPackageFolderAndDroppedOnAFade)
{
    {
        CProjectLock lock(project_, 1);
        tNKVIDEOFILTERCACHE* t = VideoFx_InsertPlugIn(&first_->props.pVideo->pFadeOutTransition, CLSID_NkDissolve, -1, -1);
        ASSERT_NE(nullptr, t);
        VideoFx_SetHostContext(t, first_, VFXCHAIN_FADEOUT);
        Event_EditFades(first_)->nFadeOut = kSecond / 2;
        // The second event's fade-in has a length and no transition yet; the package is dropped on
        // it at the end.
        Event_EditFades(second_)->nFadeIn = kSecond / 2;
    }
    // A folder of the user's inside Transition Packages, made in the Plug-In Manager.
    ASSERT_EQ(1, PlugInManager_Toggle(frame_, 0));
    HWND manager = PlugInManager_GetWindow();
    HWND mtv = GetDlgItem(manager, IDC_CHOOSER_EXPLORER);
    plugintest::Pick(mtv, L"Transition Packages");
    // The new folder is made inside the folder picked in the line before and gets the name New
    // Folder, by which it is found below.
    SendMessageW(manager, WM_COMMAND, IDC_MANAGER_NEWFOLDER, 0);
    PlugInManager_Toggle(frame_, 1);
    Pump();

    // The window on the fade (an empty event chain would run the chooser at once).
    VideoFx_GetHooks().pfnWndOpen(VFXCHAIN_FADEOUT, first_, nullptr);
    Pump();
    ASSERT_EQ(VFXTARGET_FADEOUT, VideoFxWnd_GetKind(Wnd()));
    RunChooser([&](HWND chooser, HWND explorer) {
        // The fade's chooser shows the transitions, their packages among them.
        EXPECT_EQ(L"Transition Packages", plugintest::ItemText(explorer, TreeView_GetRoot(explorer)));
        // The folder shown in the chooser decides where Save As files the package.
        plugintest::Pick(explorer, L"New Folder");
        SaveAs(chooser, L"Window Wipe", IDC_CHOOSER_CANCEL);
    });
    const std::vector<tFXPACKAGEINFO> stored = Stored();
    ASSERT_EQ(1u, stored.size());
    // The kind comes from what was saved: a fade's transition gives a transition package, an
    // event's effects gave a video effects package.
    EXPECT_EQ(NKFXPKG_TRANSITION, stored[0].nKind);
    tPLUGINNODE* tree = CreatePlugInTree(0);
    tPLUGINNODE* folder = PlugInTree_FindNodeByName(PlugInTree_FindFolder(tree, PLUGINFOLDER_TRANSPACKAGES), L"New Folder", 0);
    ASSERT_NE(nullptr, folder);
    // Looked up below the new folder alone, so a package filed directly under Transition Packages
    // would not be found.
    EXPECT_NE(nullptr, PlugInTree_FindNodeByGuid(folder, stored[0].clsid)) << "saved into the shown sub-folder";
    PlugInTree_Free(tree);

    // On the second event's fade-in the package's transition goes in; a filter target refuses it.
    tNKLIST* drag = PackageDrag(stored[0]);
    RECT r;
    GetWindowRect(Child(IDC_VFX_TABS), &r);
    const POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ASSERT_EQ(1, SendMessageW(VideoFxWnd_GetWindow(Wnd()), VFXWM_SHOWEVENT, 0, reinterpret_cast<LPARAM>(second_)));
    // The same drag at the same point is refused by the event's effects and taken by the fade-in,
    // because the kind of the shown target decides.
    EXPECT_EQ(PLUGINDROP_NO, VideoFxWnd_OnDrop(Wnd(), drag, at.x, at.y, 0));
    ASSERT_EQ(1, SendMessageW(VideoFxWnd_GetWindow(Wnd()), VFXWM_SHOWFADEIN, 0, reinterpret_cast<LPARAM>(second_)));
    EXPECT_EQ(PLUGINDROP_YES, VideoFxWnd_OnDrop(Wnd(), drag, at.x, at.y, 0));
    const uint32_t steps = UndoCount();
    EXPECT_EQ(1, VideoFxWnd_OnDrop(Wnd(), drag, at.x, at.y, 2));
    ASSERT_EQ(1, VideoFx_GetCount(second_->props.pVideo->pFadeInTransition));
    // The fade-in now holds the class that was saved from the first event's fade-out.
    EXPECT_EQ(CLSID_NkDissolve, NkVideoPlugin_GetCache(second_->props.pVideo->pFadeInTransition, 0)->ident);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(VFXTARGET_FADEIN, VideoFxWnd_GetKind(Wnd()));
    EXPECT_EQ(second_, VideoFxWnd_GetOwner(Wnd()));
    ASSERT_EQ(NK_S_OK, Undo());
    // One undo empties the fade-in again, so replacing its contents from a package is a single
    // step.
    EXPECT_EQ(0, VideoFx_GetCount(second_->props.pVideo->pFadeInTransition));
    PlugInDrag_FreeList(drag);
}

} // namespace
