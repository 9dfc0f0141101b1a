// The Video Scopes window in a real frame: View > Video Scopes opens it, it takes the Video
// Preview's frames (also when the preview opens after it, and live while playing), its panes show
// a colour-bar frame where the arithmetic says, its layouts turn, and its options come back after
// a close.
#include "frame_fixture.h"

#include <commctrl.h>

#include <math.h>

#include <cstdlib>

#include "../media/media_fixtures.h"
#include "../media/video_fixtures.h"
#include "../thread_dialog.h"
#include "../window_shot.h"
#include "framework/mem.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/event.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "nkvideopreview.h"
#include "preview/preview.h"
#include "preview/scopes.h"
#include "preview/video_preview.h"
#include "resources/command_ids.h"
#include "resources/preview_res.h"
#include "shell/app_loop.h"
#include "shell/mainframe.h"
#include "timeline/window_hooks.h"
#include "shell/current_project.h"
#include "shell/mainframe_glue.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "transport/transport.h"

namespace {

// The project's video format and the bar picture share this size. 320 is not a multiple of 7, so
// the bars differ by a pixel in width; the tests therefore sample the middle of a bar, not its
// edges.
constexpr int32_t kW = 320, kH = 180;

// Red, green and blue fractions of white, yellow, cyan, green, magenta, red and blue. The order
// gives a falling luma from left to right, from 75 % for white down to 8.55 % for blue, so each
// bar has a waveform level of its own.
constexpr double kBars[7][3] = {{0.75, 0.75, 0.75}, {0.75, 0.75, 0}, {0, 0.75, 0.75}, {0, 0.75, 0},
                                {0.75, 0, 0.75},    {0.75, 0, 0},    {0, 0, 0.75}};

// 75 % bars at studio levels (16 + 219 x fraction).
fixtures::Frame Bars()
{
    fixtures::Frame f;
    f.width = kW;
    f.height = kH;
    f.pixels.resize(static_cast<size_t>(kW) * kH);
    for (int x = 0; x < kW; ++x) {
        // The integer division keeps k within 0..6: x = 45 gives 315 / 320 = 0, x = 46 gives 322 /
        // 320 = 1, and the last column, 319, gives 2233 / 320 = 6.
        const int k = x * 7 / kW;
        // A fraction of 0.75 gives 16 + 164.25, rounded to 180; a fraction of 0 gives 16.
        const uint32_t r = static_cast<uint32_t>(lround(16 + 219 * kBars[k][0]));
        const uint32_t g = static_cast<uint32_t>(lround(16 + 219 * kBars[k][1]));
        const uint32_t b = static_cast<uint32_t>(lround(16 + 219 * kBars[k][2]));
        for (int y = 0; y < kH; ++y)
            f.pixels[static_cast<size_t>(y) * kW + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    return f;
}

// The settings dialog's driver: once the dialog shows, the two boxes are set and a button pressed.
struct tSETTINGSACT {
    // setup, studio and button are set by the test before the dialog opens; acted is the driver's
    // answer, which tells the test that the dialog was really found.
    int setup, studio;   // BST_ values
    int button;
    bool acted;
} s_Act;

// Timer callback, as the test itself is held inside the SendMessageW that opens the dialog. The
// dialog's own message loop dispatches the ticks; a tick that comes before the dialog exists
// returns and leaves the timer running for another try.
void CALLBACK DriveSettings(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = testdlg::FindThreadDialog(L"Video Scopes Settings");
    if (!dialog)
        return;
    // Stopped before the button is pressed, so that no later tick drives the dialog a second time.
    KillTimer(nullptr, id);
    s_Act.acted = true;
    CheckDlgButton(dialog, IDC_SCOPES_SETUP, static_cast<UINT>(s_Act.setup));
    CheckDlgButton(dialog, IDC_SCOPES_STUDIORGB, static_cast<UINT>(s_Act.studio));
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(s_Act.button, BN_CLICKED), 0);
}

// Takes a fresh snapshot at each call. The struct is zeroed first, so a field that is not filled
// in reads as null or 0, and the tests can take a null window as "closed".
tSCOPESSTATE State()
{
    tSCOPESSTATE s = {};
    Scopes_GetState(&s);
    return s;
}

// The fourth byte of a 4-byte pixel, which the tests read as the strength of the trace, 0 meaning
// none. x and y are in the same coordinates as the pane rectangles and are not range-checked. The
// step is widened to a signed pointer-size value before the multiplication, so a negative step
// would work too.
int TraceAt(const tSCOPESSTATE& s, int x, int y)
{
    return s.picture.top[static_cast<intptr_t>(s.picture.step) * y + x * 4 + 3];
}

class ScopesTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        Pump();
        g_Prefs = g_DefaultPrefs;
        // Written with no data here and again in TearDown, so each test starts from the same block
        // whatever the one before it stored.
        Frame_WriteMetricBlock(3900, nullptr, 0);
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        // The earlier current project is kept, because TearDown must put it back before it
        // destroys this one.
        previous_ = App_SetCurrentProject(project_);
        tVIDEOFORMATDESC timing;
        // 25 frames a second: AddVideo's 400000 time units per frame follow from this rate
        // (10,000,000 / 25), so the two must change together.
        VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
        SIZE size = {kW, kH};
        ASSERT_EQ(NK_S_OK, VideoCtx_SetFormat(project_, 0, 28, &timing, &size, 25.0));
    }
    // Runs also after a fatal failure in the middle of a test, so it checks what is still playing
    // or open. The order matters: playback stops, the windows close, the old project becomes
    // current and the pending changes are passed on, and only then is the project destroyed, when
    // nothing should still be using it.
    void TearDown() override
    {
        if (Transport_IsPlaying() && g_MainTrackView)
            TrackView_TransportStop(g_MainTrackView, nullptr);
        // The second argument 1 closes the window, 0 opens it; VideoPreview_Show takes it the same
        // way.
        if (State().window)
            Scopes_Show(frame_, 1);
        if (VideoPreview_GetWindow())
            VideoPreview_Show(frame_, 1);
        Pump();
        App_SetCurrentProject(previous_);
        // Passes on the changes still waiting while project_ is alive, since they may concern it.
        App_FlushChangesForced();
        Pump();
        Project_Destroy(project_);
        Frame_WriteMetricBlock(3900, nullptr, 0);
        FrameTest::TearDown();
    }

    // A video track showing the media from time 0 for the frames.
    void AddVideo(const std::wstring& path, uint32_t frames)
    {
        tMEDIA* media = nullptr;
        ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &media, 0, nullptr));
        tTRACK* track = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&track, project_, TRACKTYPE_VIDEO, -1, L"Video"));
        tEVENT* event = nullptr;
        // Times count 100 ns units: 50 frames x 400000 = 20,000,000, two seconds.
        const int64_t length = static_cast<int64_t>(frames) * 400000;
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&event, project_, track, 0, length));
        tTAKE source{};
        source.nLength = length;
        ASSERT_EQ(NK_S_OK, Event_AddTake(project_, event, media, &source, 0, 1, 1));
        // Comes after the take is added, so that the segments are built from an event which
        // already has its media.
        ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
        Project_UpdateLength(project_, 1, 0);
    }

    void AddBars()
    {
        const std::wstring path = dir_.Path(L"bars.png");
        fixtures::WritePng(path, Bars());
        AddVideo(path, 50);
    }

    // Gives the window a client area of the wanted size: the frame and caption of its styles are
    // added to the rectangle first, as SetWindowPos takes the outer size. The tests choose the
    // client size because the panes are laid out inside it.
    static void SizeClient(HWND w, int clientW, int clientH)
    {
        RECT r = {0, 0, clientW, clientH};
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)));
        SetWindowPos(w, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Pump();
    }

    void OpenPreview()
    {
        ASSERT_EQ(NK_S_OK, VideoPreview_Show(frame_, 0));
        ASSERT_NE(nullptr, VideoPreview_GetWindow());
        SizeClient(VideoPreview_GetWindow(), 400, 300);
    }

    // View > Video Scopes, as the menu sends it.
    void OpenScopes(int clientW = 640, int clientH = 520)
    {
        // The same command closes a window that is already open, so this helper must be called
        // with the scopes closed.
        SendMessageW(frame_, WM_COMMAND, ID_VIEW_VIDEO_SCOPES, 0);
        Pump();
        ASSERT_NE(nullptr, State().window);
        SizeClient(State().window, clientW, clientH);
    }

    // Picks an entry as a user would. CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so the
    // notification is sent by hand; without it the combo box would change but not the panes. The
    // tests use 1 (waveform alone), 4 (vectorscope and waveform) and 7 (all four).
    void ChooseLayout(int layout)
    {
        HWND combo = State().combo;
        SendMessageW(combo, CB_SETCURSEL, layout, 0);
        SendMessageW(State().window, WM_COMMAND, MAKEWPARAM(32980, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        Pump();
    }

    // Shows the cursor frame again and waits until the scopes analysed one more frame.
    bool AnalyseCursorFrame()
    {
        // Read before the frame is shown: if the analysis were done by the time the call returns,
        // a count taken afterwards would already include it and the wait would run out.
        const int64_t before = State().framesAnalysed;
        VideoPreview_ShowFrame(-1, 0, 0, 1, 0);
        return PumpUntil([&] { return State().framesAnalysed > before; }, 20000);
    }

    fixtures::TempDir dir_;
    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
};

// The expected positions are worked out here from the bar fractions and the pane rectangles alone,
// then compared with the trace in the picture, so a wrong scale, offset or colour matrix shows as
// a trace in the wrong place.
TEST_F(ScopesTest, ColourBarsLandWhereTheArithmeticSaysOnTheWaveformAndTheVectorscope)
{
    AddBars();
    // A fatal assertion inside a helper returns from that helper only; the wrapper makes the test
    // itself stop too, instead of going on without its window.
    ASSERT_NO_FATAL_FAILURE(OpenPreview());
    ASSERT_NO_FATAL_FAILURE(OpenScopes());
    ChooseLayout(7);   // all four
    ASSERT_TRUE(State().connected);
    ASSERT_TRUE(AnalyseCursorFrame());
    const tSCOPESSTATE s = State();
    // The defaults: studio RGB on, so black is 16 and the range 219, and no setup.
    EXPECT_EQ(16.0, s.black);
    EXPECT_EQ(219.0, s.range);
    EXPECT_EQ(0.0, s.setup);
    for (int i = 0; i < SCOPE_PANES; ++i)
        EXPECT_TRUE(s.panes[i].flags & SCOPEPANE_VALID) << "pane " << i;

    // Waveform: each bar's middle column has its trace on the bar's level, Y(fractions) x 100.
    const tSCOPEPANE& wave = s.panes[SCOPE_WAVEFORM];
    // The scope's height covers 160 units, from -30 to 130, and e is the pixels per unit. In a
    // scope 320 pixels high e is 2, the zero line lies 60 pixels above the bottom, and the white
    // bar's 75 lies 150 pixels above that line.
    const double e = (wave.scope.bottom - wave.scope.top) / 160.0, zero = wave.scope.bottom - 30 * e;
    const int dw = wave.data.right - wave.data.left;
    for (int k = 0; k < 7; ++k) {
        // The middle of bar k is (2k + 1) / 14 of the width: with dw = 280, bar 0 is sampled at 20
        // and bar 6 at 260.
        const int column = wave.data.left + (2 * k + 1) * dw / 14;
        const double level = 100 * (0.299 * kBars[k][0] + 0.587 * kBars[k][1] + 0.114 * kBars[k][2]);
        const int want = static_cast<int>(zero - level * e);
        // lit stays -1 if the column has no trace at all, so an empty column fails the comparison
        // below. Of equally bright rows the topmost is taken.
        int lit = -1, brightest = 0;
        for (int y = wave.data.top; y < wave.data.bottom; ++y)
            if (TraceAt(s, column, y) > brightest) {
                brightest = TraceAt(s, column, y);
                lit = y;
            }
        EXPECT_NEAR(want, lit, 1.5) << "bar " << k;
    }
    // Vectorscope: each colour bar's dot in its target, white in the centre.
    const tSCOPEPANE& vec = s.panes[SCOPE_VECTORSCOPE];
    const double r = std::min(vec.scope.right - vec.scope.left, vec.scope.bottom - vec.scope.top) / 2.0;
    const double cx = vec.scope.left + (vec.scope.right - vec.scope.left) / 2.0;
    const double cy = vec.scope.top + (vec.scope.bottom - vec.scope.top) / 2.0;
    // Pixels per level step: 100 / 219 turns levels into percent of the range, doubled for this
    // scope's scale, and the radius r stands for 120. With r = 120, f is about 0.913, and the red
    // bar lands about 22 pixels left of the centre and 92 above it.
    const double f = r / 120 * 100 / 219 * 2;
    for (int k = 0; k < 7; ++k) {
        const double R = 16 + 219 * kBars[k][0], G = 16 + 219 * kBars[k][1], B = 16 + 219 * kBars[k][2];
        // Each row of factors adds up to 0, so equal R, G and B cancel out and the white bar falls
        // on the centre. y is subtracted because rows count downwards.
        const double x = cx + f * (-0.147 * R - 0.289 * G + 0.436 * B), y = cy - f * (0.615 * R - 0.515 * G - 0.1 * B);
        int best = 0;
        // The dot may lie one pixel off in either direction, because the frame holds rounded
        // levels (180) while the target is computed from unrounded ones (180.25).
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                best = std::max(best, TraceAt(s, static_cast<int>(lround(x)) + dx, static_cast<int>(lround(y)) + dy));
        EXPECT_GE(best, 200) << "bar " << k << " near " << x << "," << y;
    }
    // The parade's red column: the white bar's red at the 75 % level (180), the cyan bar's at the
    // black level (16).
    const tSCOPEPANE& parade = s.panes[SCOPE_PARADE];
    // The height covers 288 levels: the 256 of a byte and 16 more at each end. Level v therefore
    // lies (16 + v) x k above the bottom; with k = 1, red 180 is 196 pixels up and red 16 is 32.
    const double k = (parade.scope.bottom - parade.scope.top) / 288.0;
    // The red, green and blue columns share the width less 6 pixels: 306 pixels give m = 100. Red
    // is the first column and starts one pixel in, so bar 0 is sampled 1 + 7 and bar 2 1 + 35
    // pixels from the left.
    const int m = (parade.data.right - parade.data.left - 6) / 3;
    for (auto [bar, red] : {std::pair{0, 180}, {2, 16}}) {
        const int column = parade.data.left + 1 + (2 * bar + 1) * m / 14;
        EXPECT_GT(TraceAt(s, column, static_cast<int>(parade.data.bottom - 16 * k - red * k)), 0) << "bar " << bar;
    }
    frametest::WriteWindowShot(s.window, "TOVIN_SCOPES_SHOT");
}

TEST_F(ScopesTest, TheRecordLivesOnTheSlotsItemAndClosingTwiceLeavesNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenScopes());
    tDOCKITEM* item = WindowHook_DockItemOfSlot(SLOT_SCOPES);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(State().window, WindowHook_DockItemWindow(item));
    void* record = WindowHook_DockItemData(item);
    ASSERT_NE(nullptr, record);
    // One record is shared by the dock item and the view, so the two pointers must be equal, not
    // just their contents.
    EXPECT_EQ(record, reinterpret_cast<void*>(GetWindowLongPtrW(State().view, GWLP_USERDATA)))
        << "the view draws from the item's record";
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_VIDEO_SCOPES, 0);
    Pump();
    EXPECT_FALSE(Scopes_GetState(nullptr) || State().window);
    EXPECT_EQ(nullptr, WindowHook_DockItemOfSlot(SLOT_SCOPES));
    // Opened and closed again, the item and what the window held are freed.
    const int32_t live = Mem_GetLiveCount();
    ASSERT_NO_FATAL_FAILURE(OpenScopes());
    EXPECT_NE(nullptr, State().window);
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_VIDEO_SCOPES, 0);
    Pump();
    EXPECT_EQ(nullptr, State().window);
    EXPECT_EQ(live, Mem_GetLiveCount());
}

// Opens the windows in the reverse of the usual order, and then takes the preview away again. The
// connection must follow both changes without the scopes being reopened.
TEST_F(ScopesTest, WithoutAPreviewTheScopesWaitAndConnectWhenOneOpens)
{
    AddBars();
    ASSERT_NO_FATAL_FAILURE(OpenScopes());
    EXPECT_FALSE(State().connected);
    EXPECT_EQ(0, State().framesAnalysed);
    ASSERT_NO_FATAL_FAILURE(OpenPreview());
    // The frame tells its windows of the new preview when it passes the changes on.
    ASSERT_TRUE(PumpUntil([] { App_FlushChangesForced(); return State().connected; }, 20000));
    ASSERT_TRUE(AnalyseCursorFrame());
    // The preview goes: the scopes let go of it and stay open.
    VideoPreview_Show(frame_, 1);
    ASSERT_TRUE(PumpUntil([] { App_FlushChangesForced(); return !State().connected; }, 20000));
    EXPECT_NE(nullptr, State().window);
}

// "Update while playing" is not switched on here: the frames come from the preview window, and
// those are measured during playback without it.
TEST_F(ScopesTest, TheScopesFollowPlaybackLive)
{
    fixtures::AviSpec spec;
    spec.width = 160;
    spec.height = 90;
    spec.frames = 50;
    const std::wstring path = dir_.Path(L"clip.avi");
    fixtures::WriteAvi(path, spec);
    AddVideo(path, 50);
    ASSERT_NO_FATAL_FAILURE(OpenPreview());
    ASSERT_NO_FATAL_FAILURE(OpenScopes());
    ASSERT_TRUE(State().connected);
    // The cursor goes to the start, so the whole two-second clip lies ahead of the playback.
    TrackView_SetCursor(g_MainTrackView, 0, 0);
    const int64_t before = State().framesAnalysed;
    ASSERT_EQ(NK_S_OK, TrackView_TransportPlay(g_MainTrackView, 0));
    const bool followed = PumpUntil(
        [&] {
            // The periodic function is called by hand, so that the transport's position is polled
            // while the test pumps messages. It is called only while it is the transport's own, as
            // another function may be set there.
            if (g_Periodic.fn == Transport_PollPosition)
                g_Periodic.fn(g_Periodic.data);
            return State().framesAnalysed >= before + 10;
        },
        20000);
    // Stopped before the result is checked, so the playback ends whether or not the frames came.
    TrackView_TransportStop(g_MainTrackView, nullptr);
    EXPECT_TRUE(followed) << State().framesAnalysed - before << " frames analysed while playing";
}

TEST_F(ScopesTest, TwoPaneLayoutsStackInATallViewAndOptionsComeBackAfterAClose)
{
    AddBars();
    ASSERT_NO_FATAL_FAILURE(OpenPreview());
    ASSERT_NO_FATAL_FAILURE(OpenScopes(300, 600));
    ChooseLayout(4);
    {
        const tSCOPESSTATE s = State();
        const RECT v = s.panes[SCOPE_VECTORSCOPE].area, w = s.panes[SCOPE_WAVEFORM].area;
        EXPECT_LE(v.bottom, w.top) << "the vectorscope above the waveform";
        EXPECT_EQ(v.left, w.left);
        // A pane outside the chosen layout has placement 0.
        EXPECT_EQ(0u, s.panes[SCOPE_HISTOGRAM].placement);
    }
    // The layout stays 4; only the shape of the view changes, and that alone must turn the panes
    // from stacked to side by side.
    SizeClient(State().window, 700, 300);
    {
        const tSCOPESSTATE s = State();
        EXPECT_LE(s.panes[SCOPE_VECTORSCOPE].area.right, s.panes[SCOPE_WAVEFORM].area.left) << "side by side";
    }
    // The composite waveform and the magnified vectorscope, as their menus send them.
    SendMessageW(State().view, WM_COMMAND, SCOPEOPT_WAVE_COMPOSITE, 0);
    SendMessageW(State().view, WM_COMMAND, SCOPEOPT_VECTOR_MAGNIFIED, 0);
    // This command toggles: it is off by default, so one press switches it on.
    SendMessageW(State().window, WM_COMMAND, 32982, 0);   // update while playing
    EXPECT_EQ(SCOPEOPT_WAVE_COMPOSITE, State().panes[SCOPE_WAVEFORM].optionId);
    EXPECT_TRUE(State().flags & SCOPEF_WHILEPLAYING);
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_VIDEO_SCOPES, 0);   // the window is in front: it closes
    Pump();
    // The command may leave the window open if it was not in front; this closes it in that case,
    // as the options have to survive a real close.
    if (State().window)
        Scopes_Show(frame_, 1);
    Pump();
    ASSERT_EQ(nullptr, State().window);
    ASSERT_NO_FATAL_FAILURE(OpenScopes());
    const tSCOPESSTATE s = State();
    EXPECT_EQ(4, s.layout);
    EXPECT_EQ(SCOPEOPT_WAVE_COMPOSITE, s.panes[SCOPE_WAVEFORM].optionId);
    EXPECT_EQ(SCOPEOPT_VECTOR_MAGNIFIED, s.panes[SCOPE_VECTORSCOPE].optionId);
    // The histogram's option was not touched, so it must come back as its default.
    EXPECT_EQ(SCOPEOPT_HIST_LUMINANCE, s.panes[SCOPE_HISTOGRAM].optionId);
    EXPECT_EQ(SCOPEF_STUDIORGB | SCOPEF_WHILEPLAYING, s.flags);
    // The toolbar is made anew with the window, so its button must be set from the restored flag
    // too.
    EXPECT_NE(0, SendMessageW(s.toolbar, TB_ISBUTTONCHECKED, 32982, 0));
}

TEST_F(ScopesTest, TheSettingsDialogSetsTheLevelsAndTheirFlags)
{
    ASSERT_NO_FATAL_FAILURE(OpenScopes());
    // The steps build on each other: each starts from the levels the previous one left. The
    // cancelled step ticks setup yet expects 0.0, and the step after it would show a setup that
    // had been kept by mistake. Only the setup value moves with its box; black and range follow
    // the studio RGB box, 16 and 219 or 0 and 255.
    const struct {
        const char* what;
        int setup, studio, button;
        double wantSetup, wantBlack, wantRange;
        uint32_t wantFlags;
    } steps[] = {
        {"studio RGB off", BST_UNCHECKED, BST_UNCHECKED, IDOK, 0.0, 0.0, 255.0, 0},
        {"studio RGB ticked again", BST_UNCHECKED, BST_CHECKED, IDOK, 0.0, 16.0, 219.0, SCOPEF_STUDIORGB},
        {"setup ticked, cancelled", BST_CHECKED, BST_CHECKED, IDCANCEL, 0.0, 16.0, 219.0, SCOPEF_STUDIORGB},
        {"OK without a change", BST_UNCHECKED, BST_CHECKED, IDOK, 0.0, 16.0, 219.0, SCOPEF_STUDIORGB},
        {"setup ticked", BST_CHECKED, BST_CHECKED, IDOK, 7.5, 16.0, 219.0, SCOPEF_STUDIORGB | SCOPEF_SETUP},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        s_Act = {step.setup, step.studio, step.button, false};
        // Set before the command is sent, because that call returns only after the dialog has
        // closed. Without a window SetTimer ignores the id passed in and returns a new one, which
        // the driver and the line below use to stop it.
        const UINT_PTR timer = SetTimer(nullptr, 0, 30, DriveSettings);
        SendMessageW(State().window, WM_COMMAND, 32981, 0);   // the toolbar's Settings button
        // Normally the driver has stopped the timer already; this covers the case where no dialog
        // appeared.
        KillTimer(nullptr, timer);
        ASSERT_TRUE(s_Act.acted);
        const tSCOPESSTATE s = State();
        EXPECT_EQ(step.wantSetup, s.setup);
        EXPECT_EQ(step.wantBlack, s.black);
        EXPECT_EQ(step.wantRange, s.range);
        EXPECT_EQ(step.wantFlags, s.flags);
    }
}

// No preview is open, so the frames passed in directly are the only ones measured and the two
// pictures can be compared byte for byte.
TEST_F(ScopesTest, ATwentyFourBitFrameIsMeasuredLikeItsThirtyTwoBitCopy)
{
    ASSERT_NO_FATAL_FAILURE(OpenScopes());
    ChooseLayout(7);
    const fixtures::Frame bars = Bars();
    // The same bars as a bottom-up 32-bit and a 24-bit DIB.
    std::vector<uint8_t> dib32(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(kW) * kH * 4);
    // DIB rows are padded to a multiple of 4 bytes. 320 pixels take 960 bytes and need no padding;
    // 322 would take 966 and be padded to 968.
    const int stride24 = (kW * 3 + 3) & ~3;
    std::vector<uint8_t> dib24(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(stride24) * kH);
    auto* h32 = reinterpret_cast<BITMAPINFOHEADER*>(dib32.data());
    auto* h24 = reinterpret_cast<BITMAPINFOHEADER*>(dib24.data());
    *h32 = {sizeof(BITMAPINFOHEADER), kW, kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    *h24 = {sizeof(BITMAPINFOHEADER), kW, kH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    uint8_t* p32 = dib32.data() + sizeof(BITMAPINFOHEADER);
    uint8_t* p24 = dib24.data() + sizeof(BITMAPINFOHEADER);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // A positive height means the bottom row comes first, so row 0 of the DIB takes row
            // 179 of the bars.
            const uint32_t c = bars.pixels[static_cast<size_t>(kH - 1 - y) * kW + x];
            memcpy(p32 + (static_cast<size_t>(y) * kW + x) * 4, &c, 4);
            // The low three bytes of the little-endian pixel are blue, green and red, just the
            // order of a 24-bit DIB; the alpha byte is left out.
            memcpy(p24 + static_cast<size_t>(y) * stride24 + x * 3, &c, 3);
        }
    // Copies the pixels out, because the next analysis may draw over the same memory. It goes row
    // by row through the step, so bytes between the rows, if there are some, do not enter the
    // comparison.
    auto picture = [] {
        const tSCOPESSTATE s = State();
        std::vector<uint8_t> bytes;
        for (int y = 0; y < s.picture.height; ++y) {
            const uint8_t* row = s.picture.top + static_cast<intptr_t>(s.picture.step) * y;
            bytes.insert(bytes.end(), row, row + s.picture.width * 4);
        }
        return bytes;
    };
    ASSERT_EQ(NK_S_OK, Scopes_AnalyseFrame(h32, p32, 0));
    const std::vector<uint8_t> from32 = picture();
    ASSERT_EQ(NK_S_OK, Scopes_AnalyseFrame(h24, p24, 0));
    EXPECT_TRUE(from32 == picture());
    // Two empty pictures would be equal as well, so the fourth byte of each pixel is checked to
    // make sure that a trace was drawn.
    int traced = 0;
    for (size_t i = 3; i < from32.size(); i += 4)
        traced += from32[i] != 0;
    EXPECT_GT(traced, 100);
}

TEST_F(ScopesTest, FramesForTheExternalDeviceAreMeasuredOnlyWhenAskedAndSeen)
{
    ASSERT_NO_FATAL_FAILURE(OpenScopes());
    ChooseLayout(7);
    const fixtures::Frame bars = Bars();
    std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(kW) * kH * 4);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    *h = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    // One copy is enough here: the height in the header is negative, so the rows run top-down like
    // those of the bars.
    memcpy(dib.data() + sizeof(BITMAPINFOHEADER), bars.pixels.data(), static_cast<size_t>(kW) * kH * 4);
    const void* bits = dib.data() + sizeof(BITMAPINFOHEADER);
    auto whilePlaying = [] { return (State().flags & SCOPEF_WHILEPLAYING) != 0; };
    // The command toggles, so it is sent only if the option is on; the checks below need it to
    // start off.
    if (whilePlaying())
        SendMessageW(State().window, WM_COMMAND, 32982, 0);   // update while playing
    ASSERT_FALSE(whilePlaying());
    // The window's own frames are always measured; the device's only with "Update while playing".
    EXPECT_EQ(NK_S_OK, Scopes_AnalyseFrame(h, bits, 0, false));
    // The last argument marks a frame meant for the external device. NK_S_FALSE says that it was
    // skipped, which is not an error.
    EXPECT_EQ(NK_S_FALSE, Scopes_AnalyseFrame(h, bits, 0, true));
    SendMessageW(State().window, WM_COMMAND, 32982, 0);   // update while playing
    ASSERT_TRUE(whilePlaying());
    EXPECT_EQ(NK_S_OK, Scopes_AnalyseFrame(h, bits, 0, true));
    // Moved off every screen, no pane can be seen: device frames are left alone.
    HWND top = GetAncestor(State().view, GA_ROOT);
    RECT was;
    GetWindowRect(top, &was);
    SetWindowPos(top, nullptr, -30000, -30000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    EXPECT_EQ(NK_S_FALSE, Scopes_AnalyseFrame(h, bits, 0, true));
    // Being out of sight holds back only the device's frames; the window's own are measured all
    // the same.
    EXPECT_EQ(NK_S_OK, Scopes_AnalyseFrame(h, bits, 0, false));
    SetWindowPos(top, nullptr, was.left, was.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    EXPECT_EQ(NK_S_OK, Scopes_AnalyseFrame(h, bits, 0, true));
    SendMessageW(State().window, WM_COMMAND, 32982, 0);   // update while playing
}

TEST_F(ScopesTest, TheReadoutFollowsTheMouseOverAScopeAndGoesWhenItLeaves)
{
    AddBars();
    ASSERT_NO_FATAL_FAILURE(OpenPreview());
    ASSERT_NO_FATAL_FAILURE(OpenScopes());
    ChooseLayout(1);   // the waveform alone
    ASSERT_TRUE(AnalyseCursorFrame());
    // Painted at once, so that the pixel read below as "before" belongs to the analysed picture
    // and not to an older one.
    RedrawWindow(State().view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const tSCOPESSTATE s = State();
    const tSCOPEPANE& wave = s.panes[SCOPE_WAVEFORM];
    const int x = (wave.data.left + wave.data.right) / 2;
    // A level between two graticule lines, away from the bars' traces: 90 %.
    const double e = (wave.scope.bottom - wave.scope.top) / 160.0, zero = wave.scope.bottom - 30 * e;
    // The bars reach 75 % at most, so no trace crosses this row, and a changed pixel can only come
    // from the readout.
    const int y = static_cast<int>(zero - 90 * e);
    HDC dc = GetDC(s.view);
    const COLORREF before = GetPixel(dc, x, y);
    // The pixels are read straight after this call, so the readout has to be drawn while the
    // message is handled, not at a later paint.
    SendMessageW(s.view, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    EXPECT_EQ(RGB(0xFF, 0xFF, 0x00), GetPixel(dc, x, y)) << "the readout line in its colour";
    // A second point far from the mouse shows that the line runs across the pane and is not just a
    // mark under the pointer.
    EXPECT_EQ(RGB(0xFF, 0xFF, 0x00), GetPixel(dc, wave.data.left + 3, y));
    EXPECT_FALSE(IsRectEmpty(&State().panes[SCOPE_WAVEFORM].readoutBox)) << "the value box";
    SendMessageW(s.view, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(before, GetPixel(dc, x, y)) << "the picture is back";
    ReleaseDC(s.view, dc);
}

// What the option menu showed when it opened.
struct tMENUSEEN {
    // checked is the position of the ticked entry, or -1 if there is none. answer goes the other
    // way: the test sets it to the command that the menu is to return, 0 for a dismissed menu.
    int items, checked;
    POINT at;
    UINT answer;
} s_Menu;

TEST_F(ScopesTest, AClickOnAPanesOptionBoxOpensItsMenuBelowItAndTheChoiceTakesEffect)
{
    ASSERT_NO_FATAL_FAILURE(OpenScopes());
    ChooseLayout(7);
    // Stands in for the real popup menu, which would wait for a user. It notes what it was given
    // in s_Menu and returns the prepared answer at once.
    g_ScopesPopup = [](HMENU menu, UINT, int x, int y, HWND) -> UINT {
        s_Menu.items = GetMenuItemCount(menu);
        s_Menu.checked = -1;
        for (int i = 0; i < s_Menu.items; ++i)
            if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED)
                s_Menu.checked = i;
        s_Menu.at = {x, y};
        return s_Menu.answer;
    };
    // The order counts: the second click chooses "all" for the histogram, so the third must find
    // entry 5 ticked in place of entry 0.
    const struct {
        int pane;
        UINT answer;
        int items, checkedBefore;
    } clicks[] = {
        {SCOPE_WAVEFORM, SCOPEOPT_WAVE_COMPOSITE, 2, 0},
        {SCOPE_HISTOGRAM, SCOPEOPT_HIST_ALL, 6, 0},
        {SCOPE_HISTOGRAM, SCOPEOPT_HIST_BLUE, 6, 5},
        {SCOPE_VECTORSCOPE, 0, 2, 0},   // dismissed
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(testing::Message() << "pane " << c.pane << " answer " << c.answer);
        const tSCOPESSTATE s = State();
        const RECT box = s.panes[c.pane].optionBox;
        const UINT before = s.panes[c.pane].optionId;
        // Reset before each click, so that a menu which fails to open cannot pass on the values of
        // the one before.
        s_Menu = {0, -1, {}, c.answer};
        const LPARAM at = MAKELPARAM((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        SendMessageW(s.view, WM_MOUSEMOVE, 0, at);
        SendMessageW(s.view, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(s.view, WM_LBUTTONUP, 0, at);
        EXPECT_EQ(c.items, s_Menu.items);
        EXPECT_EQ(c.checkedBefore, s_Menu.checked) << "the current option is checked";
        POINT below = {box.left, box.bottom};
        ClientToScreen(s.view, &below);
        EXPECT_EQ(below.x, s_Menu.at.x);
        EXPECT_EQ(below.y, s_Menu.at.y);
        // A dismissed menu answers 0, and the pane must then keep the option it had before the
        // click.
        EXPECT_EQ(c.answer ? c.answer : before, State().panes[c.pane].optionId);
    }
    g_ScopesPopup = nullptr;
    // The parade has no options: a click on its header opens nothing.
    s_Menu = {0, -1, {}, 0};
    const RECT header = State().panes[SCOPE_PARADE].header;
    SendMessageW(State().view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(header.right - 10, (header.top + header.bottom) / 2));
    EXPECT_EQ(0, s_Menu.items);
}

} // namespace
