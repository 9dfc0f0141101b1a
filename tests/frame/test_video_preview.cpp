// The Video Preview window in a real frame: its panes, the picture placed by the fit rule, its
// commands and menus, the frame at the cursor read back from its output pane, and playback through
// the transport's video output showing frames that move on.
#include "frame_fixture.h"
#include "view_picture.h"

#include <commctrl.h>
#include <stdio.h>

#include <cstdlib>
#include <set>
#include <string>

#include "../media/media_fixtures.h"
#include "../media/video_fixtures.h"
#include "framework/mem.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/event.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "nkdib.h"
#include "nkfileio.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "media/open_list.h"
#include "model/video_fx.h"
#include "plugins/chooser/plugin_drag.h"
#include "nkvideopreview.h"
#include "preview/preview.h"
#include "preview/preview_renderer.h"
#include "preview/video_preview.h"
#include "resources/command_ids.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "shell/mainframe.h"
#include "timeline/window_hooks.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "transport/transport.h"
#include "video/prerender_cache.h"
#include "video/video.h"
#include "video/frame_cache.h"
#include "video/video_engine.h"
#include "resources/preview_res.h"

namespace {

constexpr int32_t kClipW = 160, kClipH = 90;

// The colour the numbered clip gives frame n (away from its digits and stamp).
COLORREF FrameColour(uint32_t n)
{
    return RGB(40 + (n * 53) % 160, 40 + (n * 97) % 160, 40 + (n * 29) % 160);
}

// The frame number whose colour the pixel is, or -1.
int FrameOfColour(COLORREF c, int frames)
{
    for (int n = 0; n < frames; ++n)
        if (FrameColour(static_cast<uint32_t>(n)) == c)
            return n;
    return -1;
}

class VideoPreviewTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        Pump();
        // These tests size the window themselves: it opens floating, not docked as in the default
        // layout.
        g_MainFrame->layout.slots[SLOT_VIDEOPREVIEW] = tLAYOUTSLOT{};
        g_MainFrame->layout.slots[SLOT_VIDEOPREVIEW].flags = 1;
        g_Prefs = g_DefaultPrefs;
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        previous_ = App_SetCurrentProject(project_);
    }
    void TearDown() override
    {
        if (Transport_IsPlaying() && g_MainTrackView)
            TrackView_TransportStop(g_MainTrackView, nullptr);
        if (VideoPreview_GetWindow())
            VideoPreview_Show(frame_, 1);
        Pump();
        App_SetCurrentProject(previous_);
        App_FlushChangesForced();
        Pump();
        Project_Destroy(project_);
        FrameTest::TearDown();
    }

    void SetFormat(int32_t w, int32_t h, double rate = 25.0)
    {
        tVIDEOFORMATDESC timing;
        VideoFormatDesc_Init(&timing, rate, 0, 1.0);
        SIZE size = {w, h};
        ASSERT_EQ(NK_S_OK, VideoCtx_SetFormat(project_, 0, 28, &timing, &size, rate));
    }

    // A video track playing a numbered clip of the given frames from time 0.
    void AddClip(uint32_t frames)
    {
        fixtures::AviSpec spec;
        spec.width = kClipW;
        spec.height = kClipH;
        spec.frames = frames;
        const std::wstring path = dir_.Path(L"clip.avi");
        fixtures::WriteAvi(path, spec);
        tMEDIA* media = nullptr;
        ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &media, 0, nullptr));
        tTRACK* track = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&track, project_, TRACKTYPE_VIDEO, -1, L"Video"));
        tEVENT* event = nullptr;
        const int64_t length = static_cast<int64_t>(frames) * 400000;
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&event, project_, track, 0, length));
        tTAKE source{};
        source.nLength = length;
        ASSERT_EQ(NK_S_OK, Event_AddTake(project_, event, media, &source, 0, 1, 1));
        ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
        Project_UpdateLength(project_, 1, 0);
    }

    HWND OpenPreview(int clientW, int clientH)
    {
        EXPECT_EQ(NK_S_OK, VideoPreview_Show(frame_, 0));
        HWND w = VideoPreview_GetWindow();
        EXPECT_NE(nullptr, w);
        if (!w)
            return nullptr;
        SizeClient(w, clientW, clientH);
        Pump();
        return w;
    }

    static void SizeClient(HWND w, int clientW, int clientH)
    {
        RECT r = {0, 0, clientW, clientH};
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)));
        SetWindowPos(w, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    static SIZE OutputPaneSize()
    {
        RECT r = {};
        GetClientRect(VideoPreview_GetPane(VPID_OUTPUT), &r);
        return {r.right, r.bottom};
    }

    // The colour near the picture's bottom-right corner, in the output pane.
    static COLORREF PictureCorner()
    {
        HWND pane = VideoPreview_GetPane(VPID_OUTPUT);
        const RECT v = VideoPreview_GetPictureRect();
        HDC dc = GetDC(pane);
        const COLORREF c = GetPixel(dc, v.right - 3, v.bottom - 3);
        ReleaseDC(pane, dc);
        return c;
    }

    static void SyncRenderer()
    {
        if (INkAXVideoPreview* r = VideoPreview_GetRenderer(0))
            r->Sync();
    }

    fixtures::TempDir dir_;
    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
};

TEST(VideoPreviewFit, APictureFitsAtAWholeReductionOrEnlargement)
{
    struct {
        int a, b, W, H;
        double aspect;
        SIZE want;
    } cases[] = {
        {720, 480, 400, 300, 0, {360, 240}},      // reduced by 2
        {720, 480, 1500, 1000, 0, {1440, 960}},   // enlarged by 2
        {1920, 1080, 700, 400, 0, {640, 360}},    // reduced by 3
        {720, 480, 720, 480, 0, {720, 480}},      // exactly the space
        {720, 480, 1500, 1000, 1.2, {864, 480}},  // widened by the aspect first, then too wide for 2
        {0, 480, 400, 300, 0, {0, 480}},          // no picture: unchanged
    };
    for (const auto& c : cases) {
        const SIZE s = VideoPreview_FitSize(c.a, c.b, c.W, c.H, c.aspect);
        EXPECT_EQ(c.want.cx, s.cx) << c.a << "x" << c.b << " in " << c.W << "x" << c.H;
        EXPECT_EQ(c.want.cy, s.cy) << c.a << "x" << c.b << " in " << c.W << "x" << c.H;
    }
}

TEST_F(VideoPreviewTest, TheWindowHasItsThreePanesAndConnectsBothOutputs)
{
    SetFormat(720, 480);
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_VIDEO_PREVIEW, 0);
    Pump();
    HWND w = VideoPreview_GetWindow();
    ASSERT_NE(nullptr, w);
    struct {
        int id;
        const wchar_t* cls;
    } panes[] = {{VPID_TOOLBARPANE, VP_CLASS_TRANSPORT}, {VPID_OUTPUT, VP_CLASS_OUTPUT}, {VPID_STATUS, VP_CLASS_STATUS}};
    for (const auto& p : panes) {
        HWND h = GetDlgItem(w, p.id);
        ASSERT_NE(nullptr, h) << p.id;
        wchar_t cls[64] = {};
        GetClassNameW(h, cls, 64);
        EXPECT_STREQ(p.cls, cls);
    }
    wchar_t title[64] = {};
    GetWindowTextW(GetDlgItem(w, VPID_OUTPUT), title, 64);
    EXPECT_STREQ(L"Video Preview Window", title);
    EXPECT_NE(nullptr, GetDlgItem(GetDlgItem(w, VPID_TOOLBARPANE), VPID_TOOLBAR));
    EXPECT_NE(nullptr, VideoPreview_GetRenderer(0));
    EXPECT_NE(nullptr, VideoPreview_GetRenderer(1));
    EXPECT_EQ(0, VideoPreview_GetActiveOutput());
    // The transport's outputs hold the renderers the window made.
    for (int i = 0; i < 2; ++i) {
        INKVideoOutput* output = VideoEngine_GetVideoOutput(i);
        ASSERT_NE(nullptr, output);
        INkAXVideoPreview* r = output->GetRenderer();
        EXPECT_EQ(VideoPreview_GetRenderer(i), r);
        if (r)
            r->Release();
    }
    EXPECT_EQ(nullptr, VideoEngine_GetVideoOutput(2));
    // Closing (the forced form of the command) lets both outputs go.
    VideoPreview_Show(frame_, 1);
    Pump();
    EXPECT_EQ(nullptr, VideoPreview_GetWindow());
    EXPECT_EQ(nullptr, VideoEngine_GetVideoOutput(0)->GetRenderer());
    EXPECT_EQ(-1, VideoPreview_GetActiveOutput());
    EXPECT_EQ(1, VideoPreview_UpdatePreviewScale(0) + 1);   // no window: nothing done
}

TEST_F(VideoPreviewTest, TheRecordLivesOnTheSlotsItemAndClosingTwiceLeavesNothing)
{
    SetFormat(320, 240);
    HWND w = OpenPreview(320, 240);
    ASSERT_NE(nullptr, w);
    tDOCKITEM* item = WindowHook_DockItemOfSlot(SLOT_VIDEOPREVIEW);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(w, WindowHook_DockItemWindow(item));
    EXPECT_NE(nullptr, WindowHook_DockItemData(item)) << "the item holds the window's record";
    VideoPreview_Show(frame_, 1);
    Pump();
    EXPECT_EQ(nullptr, VideoPreview_GetWindow());
    EXPECT_EQ(nullptr, WindowHook_DockItemOfSlot(SLOT_VIDEOPREVIEW));
    // Opened and closed again, the item and what the window held are freed.
    const int32_t live = Mem_GetLiveCount();
    ASSERT_NE(nullptr, OpenPreview(320, 240));
    VideoPreview_Show(frame_, 1);
    Pump();
    EXPECT_EQ(nullptr, VideoPreview_GetWindow());
    EXPECT_EQ(-1, VideoPreview_GetActiveOutput());
    EXPECT_EQ(live, Mem_GetLiveCount());
}

TEST_F(VideoPreviewTest, ThePictureIsFittedAndCentredInTheOutputPane)
{
    SetFormat(720, 480);
    HWND w = OpenPreview(400, 400);
    ASSERT_NE(nullptr, w);
    // The output pane itself sized to the cases (the toolbar and the status take the rest).
    struct {
        int projectW, projectH, paneW, paneH;
        RECT want;
        int scale;
    } cases[] = {
        {720, 480, 400, 300, {20, 30, 380, 270}, 2},   // reduced by 2
        {360, 240, 750, 500, {15, 10, 735, 490}, 1},   // enlarged by 2
        {720, 480, 1200, 800, {240, 160, 960, 640}, 1},
    };
    for (const auto& c : cases) {
        SetFormat(c.projectW, c.projectH);
        const SIZE now = OutputPaneSize();
        RECT client;
        GetClientRect(w, &client);
        SizeClient(w, c.paneW + (client.right - now.cx), c.paneH + (client.bottom - now.cy));
        Pump();
        ASSERT_EQ(c.paneW, OutputPaneSize().cx);
        ASSERT_EQ(c.paneH, OutputPaneSize().cy);
        const RECT v = VideoPreview_GetPictureRect();
        EXPECT_EQ(c.want.left, v.left) << c.paneW;
        EXPECT_EQ(c.want.top, v.top) << c.paneW;
        EXPECT_EQ(c.want.right, v.right) << c.paneW;
        EXPECT_EQ(c.want.bottom, v.bottom) << c.paneW;
        POINT d = {};
        VideoCtx_GetPreviewScale(project_, 0, &d, nullptr, nullptr);
        EXPECT_EQ(c.scale, d.x) << c.paneW;
    }
    // Not in fit mode the picture is at project size, centred.
    SetFormat(360, 240);
    SendMessageW(GetDlgItem(w, VPID_TOOLBARPANE), WM_COMMAND, ID_PREVIEW_QUALITY_FIRST + 5, 0);   // Preview (Full)
    Pump();
    const RECT v = VideoPreview_GetPictureRect();
    EXPECT_EQ(360, v.right - v.left);
    EXPECT_EQ(240, v.bottom - v.top);
    EXPECT_EQ((1200 - 360) / 2, v.left);
    EXPECT_EQ((800 - 240) / 2, v.top);
}

TEST_F(VideoPreviewTest, AHdProjectInASmallPaneIsPreviewedAtAQuarter)
{
    SetFormat(1920, 1080);
    HWND w = OpenPreview(700, 500);
    ASSERT_NE(nullptr, w);
    const SIZE now = OutputPaneSize();
    RECT client;
    GetClientRect(w, &client);
    SizeClient(w, 700 + (client.right - now.cx), 400 + (client.bottom - now.cy));
    Pump();
    const RECT v = VideoPreview_GetPictureRect();
    EXPECT_EQ(640, v.right - v.left);
    EXPECT_EQ(360, v.bottom - v.top);
    POINT d = {};
    VideoCtx_GetPreviewScale(project_, 0, &d, nullptr, nullptr);
    EXPECT_EQ(4, d.x);   // 3 is never used
    EXPECT_EQ(4, d.y);
    // The status pane reads the project and the preview formats; the preview is the scaled one.
    SendMessageW(GetDlgItem(w, VPID_STATUS), WM_PAINT, 0, 0);
    InvalidateRect(GetDlgItem(w, VPID_STATUS), nullptr, FALSE);
    UpdateWindow(GetDlgItem(w, VPID_STATUS));
    EXPECT_EQ(0, wcsncmp(VideoPreview_GetStatusValue(0), L"1920x1080", 9)) << VideoPreview_GetStatusValue(0);
    EXPECT_EQ(0, wcsncmp(VideoPreview_GetStatusValue(1), L"480x270", 7)) << VideoPreview_GetStatusValue(1);
    EXPECT_EQ(0, wcsncmp(VideoPreview_GetStatusValue(3), L"640x360", 7)) << VideoPreview_GetStatusValue(3);
}

TEST_F(VideoPreviewTest, QualityOverlayAndSplitCommandsSetTheirOptions)
{
    SetFormat(720, 480);
    HWND w = OpenPreview(500, 400);
    ASSERT_NE(nullptr, w);
    HWND toolbarPane = GetDlgItem(w, VPID_TOOLBARPANE);
    struct {
        int command;
        uint32_t quality;
        int fit;
        const wchar_t* text;
    } qualities[] = {
        {ID_PREVIEW_QUALITY_FIRST + 5, 2, 0, L"Preview (Full)"},
        {ID_PREVIEW_QUALITY_FIRST + 0, 4, 1, L"Best (Auto)"},
        {ID_PREVIEW_QUALITY_FIRST + 7, 1, 0, L"Draft (Full)"},
        {ID_PREVIEW_QUALITY_FIRST + 2, 3, 1, L"Good (Auto)"},
    };
    HWND toolbar = GetDlgItem(toolbarPane, VPID_TOOLBAR);
    for (const auto& q : qualities) {
        SendMessageW(toolbarPane, WM_COMMAND, q.command, 0);
        EXPECT_EQ(q.quality, g_Prefs.videoPreviewQuality) << q.text;
        EXPECT_EQ(q.fit, g_Prefs.previewProjectSize) << q.text;
        EXPECT_EQ(static_cast<int32_t>(q.quality), VideoCtx_GetQuality(project_, 0, 0)) << q.text;
        wchar_t text[64] = {};
        SendMessageW(toolbar, TB_GETBUTTONTEXTW, ID_PREVIEW_QUALITY, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(q.text, text);
    }
    // "Red as Grayscale" clears a grid that was on and isolates red as grey levels.
    SendMessageW(toolbarPane, WM_COMMAND, ID_PREVIEW_GRID, 0);
    EXPECT_TRUE(VideoPreview_AreOverlaysOn());
    SendMessageW(toolbarPane, WM_COMMAND, ID_PREVIEW_GREY_RED, 0);
    VideoPreview_Show(frame_, 1);   // the options go to the preferences with the window
    Pump();
    EXPECT_EQ(0u, g_Prefs.overlayOff);
    EXPECT_EQ(2, g_Prefs.overlayDevice);
    EXPECT_EQ(1u, g_Prefs.fPreviousGrayscale);
    EXPECT_EQ(1u, g_Prefs.fEnableVideoOverlays);
    w = OpenPreview(500, 400);
    toolbarPane = GetDlgItem(w, VPID_TOOLBARPANE);
    // Split screen: the halves and the whole picture as fractions, the view turned on.
    struct {
        int command;
        float x, width;
    } splits[] = {{ID_PREVIEW_SPLIT_RIGHT_HALF, 0.5f, 0.5f}, {ID_PREVIEW_SPLIT_ALL, 0, 1}, {ID_PREVIEW_SPLIT_LEFT_HALF, 0, 0.5f}};
    for (const auto& s : splits) {
        g_Prefs.enableVideoBypassSelection = 0;
        SendMessageW(toolbarPane, WM_COMMAND, s.command, 0);
        EXPECT_EQ(1u, g_Prefs.enableVideoBypassSelection);
        EXPECT_FLOAT_EQ(s.x, g_Prefs.videoBypassSelectionX);
        EXPECT_FLOAT_EQ(s.width, g_Prefs.videoBypassSelectionWidth);
        EXPECT_FLOAT_EQ(1.0f, g_Prefs.videoBypassSelectionHeight);
    }
    // A drag in the picture selects the split rectangle as fractions of it.
    HWND pane = GetDlgItem(w, VPID_OUTPUT);
    const RECT v = VideoPreview_GetPictureRect();
    const int pw = v.right - v.left, ph = v.bottom - v.top;
    SendMessageW(pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(v.left + pw / 4, v.top + ph / 2));
    SendMessageW(pane, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(v.left + pw * 3 / 4, v.bottom + 40));
    SendMessageW(pane, WM_LBUTTONUP, 0, MAKELPARAM(v.left + pw * 3 / 4, v.bottom + 40));
    EXPECT_NEAR(0.25, g_Prefs.videoBypassSelectionX, 0.01);
    EXPECT_NEAR(0.5, g_Prefs.videoBypassSelectionY, 0.01);
    EXPECT_NEAR(0.5, g_Prefs.videoBypassSelectionWidth, 0.01);
    EXPECT_NEAR(0.5, g_Prefs.videoBypassSelectionHeight, 0.01);   // clipped to the picture
    // Backgrounds from the context menu's commands.
    for (int id : {ID_PREVIEW_WHITE_BACKGROUND, ID_PREVIEW_BLACK_BACKGROUND, ID_PREVIEW_DEFAULT_BACKGROUND})
        SendMessageW(w, WM_COMMAND, id, 0);
    EXPECT_EQ(0, g_Prefs.previewBackground);
    SendMessageW(w, WM_COMMAND, ID_PREVIEW_BLACK_BACKGROUND, 0);
    EXPECT_EQ(2, g_Prefs.previewBackground);
}

TEST_F(VideoPreviewTest, SizeToVideoTogglesBetweenFullAndHalfSize)
{
    SetFormat(320, 240);
    HWND w = OpenPreview(500, 500);
    ASSERT_NE(nullptr, w);
    const SIZE pane = OutputPaneSize();
    RECT client;
    GetClientRect(w, &client);
    const int extra = client.bottom - pane.cy;
    SendMessageW(w, VPMSG_SIZETOVIDEO, 0, 0);
    Pump();
    GetClientRect(w, &client);
    EXPECT_EQ(320, client.right);
    EXPECT_EQ(240 + extra, client.bottom);
    SendMessageW(w, VPMSG_SIZETOVIDEO, 0, 0);
    Pump();
    GetClientRect(w, &client);
    EXPECT_EQ(160, client.right);
    EXPECT_EQ(120 + extra, client.bottom);
    SendMessageW(w, VPMSG_SIZETOVIDEO, 0, 0);
    Pump();
    GetClientRect(w, &client);
    EXPECT_EQ(320, client.right);
}

TEST_F(VideoPreviewTest, PausesNestAndPlayRangesPassTheLoopFlag)
{
    SetFormat(320, 240);
    ASSERT_NE(nullptr, OpenPreview(400, 300));
    INkAXVideoPreview* r = VideoPreview_GetRenderer(0);
    ASSERT_NE(nullptr, r);
    VideoPreview_PauseRenderers();
    VideoPreview_PauseRenderers();
    VideoPreview_ResumeRenderers();
    EXPECT_EQ(S_FALSE, r->Sync());   // still paused
    VideoPreview_ResumeRenderers();
    EXPECT_EQ(S_OK, r->Sync());
    // A playback start after the loop's end plays without the loop: the renderer reads no loop.
    EXPECT_EQ(NK_S_OK, VideoPreview_SetPlayRange(1, 100000000, 20000000, 30000000));
    // Freezing keeps frames away; unfreezing lets them come again.
    VideoPreview_Freeze();
    EXPECT_EQ(NK_S_FALSE, VideoPreview_ShowFrame(0, 0, 0, 1, 0));
    VideoPreview_Unfreeze();
    EXPECT_EQ(S_OK, VideoPreview_ShowFrame(0, 0, 0, 1, 0));
    // No loop region: no RAM preview.
    if (g_MainTrackView)
        TrackView_SetLoopRegion(g_MainTrackView, 0, 0);
    EXPECT_FALSE(VideoPreview_CanBuildRamPreview());
}

// A media source whose reader answers nothing: enough to stack.
class CNullSource final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    int refs = 1;
};

TEST_F(VideoPreviewTest, SixteenMediaSourcesStackAndReleasingOneRestoresTheOneBelow)
{
    SetFormat(320, 240);
    ASSERT_NE(nullptr, OpenPreview(400, 300));
    CNullSource sources[17];
    tVPMEDIADESC d = {};
    d.header.biSize = sizeof(d.header);
    for (int i = 0; i < 16; ++i) {
        d.header.biWidth = 100 + i * 10;
        d.header.biHeight = 50 + i;
        VideoFormatDesc_Init(&d.format, 25.0, 0, 1.0);
        EXPECT_EQ(NK_S_FALSE, VideoPreview_PushMediaSource(&sources[i], &d)) << i;
    }
    EXPECT_EQ(static_cast<NKRESULT>(0x8000FFFF), VideoPreview_PushMediaSource(&sources[16], &d));
    EXPECT_EQ(1, sources[16].refs);
    EXPECT_EQ(1, VideoPreview_GetActiveOutput());
    EXPECT_EQ(2, sources[15].refs);
    // The picture follows the top source's own size: 240 x 64, fitted into the pane.
    EXPECT_EQ(15, VideoPreview_ReleaseMediaSources(0));
    EXPECT_EQ(1, sources[15].refs);
    const RECT v = VideoPreview_GetPictureRect();
    const SIZE want = VideoPreview_FitSize(240, 64, OutputPaneSize().cx, OutputPaneSize().cy, 0);
    EXPECT_EQ(want.cx, v.right - v.left);
    EXPECT_EQ(0, VideoPreview_ReleaseMediaSources(1));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(1, sources[i].refs) << i;
    EXPECT_EQ(0, VideoPreview_GetActiveOutput());
}

TEST_F(VideoPreviewTest, TheOutputPaneShowsTheFrameAtTheCursorAndPlaybackMovesItOn)
{
    SetFormat(kClipW, kClipH);
    AddClip(50);
    HWND w = OpenPreview(360, 300);
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, g_MainTrackView);
    // Scrubbing: the cursor moves and the pane shows its frame.
    for (int n : {7, 31, 3}) {
        TrackView_SetCursor(g_MainTrackView, static_cast<int64_t>(n) * 400000, 0);
        VideoPreview_ShowFrame(-1, 0, 0, 1, 0);
        Pump();
        SyncRenderer();
        EXPECT_EQ(FrameColour(static_cast<uint32_t>(n)), PictureCorner()) << "frame " << n;
    }
    // Around the picture the background of the preference: black.
    SendMessageW(w, WM_COMMAND, ID_PREVIEW_BLACK_BACKGROUND, 0);
    RedrawWindow(VideoPreview_GetPane(VPID_OUTPUT), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    {
        HWND pane = VideoPreview_GetPane(VPID_OUTPUT);
        HDC dc = GetDC(pane);
        EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 1, 1));
        ReleaseDC(pane, dc);
    }
    // Playback: the transport's video output plays the renderer at the transport's pace. It starts
    // from the first frame, shown before the start (else the frame of the last scrub may still be
    // on its way to the pane, and seen after later ones).
    TrackView_SetCursor(g_MainTrackView, 0, 0);
    VideoPreview_ShowFrame(-1, 0, 0, 1, 0);
    ASSERT_TRUE(PumpUntil([] { SyncRenderer(); return FrameOfColour(PictureCorner(), 50) == 0; }, 10000));
    ASSERT_EQ(NK_S_OK, TrackView_TransportPlay(g_MainTrackView, 0));
    ASSERT_TRUE(Transport_IsPlaying());
    std::set<int> seen;
    int last = -1;
    bool ordered = true;
    // About 1.5 s of playing; a loaded machine gets longer to show as much.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 1500 || ((seen.size() < 5 || last <= 10) && GetTickCount() - start < 20000)) {
        PumpOnce(20);
        if (g_Periodic.fn == Transport_PollPosition) {
            g_Periodic.fn(g_Periodic.data);
        }
        const int n = FrameOfColour(PictureCorner(), 50);
        if (n >= 0) {
            ordered = ordered && n >= last;
            last = n;
            seen.insert(n);
        }
    }
    TrackView_TransportStop(g_MainTrackView, nullptr);
    EXPECT_FALSE(Transport_IsPlaying());
    EXPECT_GE(seen.size(), 5u) << "frames shown while playing";
    EXPECT_TRUE(ordered);
    EXPECT_GT(last, 10);   // 1.5 s at 25 frames per second
    if (std::getenv("TOVIN_PREVIEW_SHOT")) {
        // A picture of the window for the documentation: the frame at 1.2 s.
        SendMessageW(w, WM_COMMAND, ID_PREVIEW_DEFAULT_BACKGROUND, 0);
        TrackView_SetCursor(g_MainTrackView, 12000000, 0);
        VideoPreview_ShowFrame(-1, 0, 0, 1, 0);
        Pump();
        frametest::WriteWindowShot(w, "TOVIN_PREVIEW_SHOT");
    }
}

// The clean-up dialog, answered by a timer on this thread: the button to press and the choice.
struct tCLEANUPANSWER {
    int choice;
    int button;
    bool seen;
};
tCLEANUPANSWER s_CleanUp;

void CALLBACK AnswerCleanUp(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = FindWindowW(nullptr, L"Clean Up Prerendered Video");
    if (!dialog)
        return;
    KillTimer(nullptr, id);
    s_CleanUp.seen = true;
    if (s_CleanUp.choice)
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(s_CleanUp.choice, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, s_CleanUp.choice)));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(s_CleanUp.button, BN_CLICKED), 0);
}

TEST_F(VideoPreviewTest, CleanUpDeletesTheInactivePrerenderedFilesOnlyWhenAsked)
{
    SetFormat(kClipW, kClipH);
    AddClip(20);
    tTRACK* track = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[0];
    fixtures::AviSpec spec;
    spec.width = kClipW;
    spec.height = kClipH;
    spec.frames = 10;
    const std::wstring path = dir_.Path(L"Prerendered.avi");
    fixtures::WriteAvi(path, spec);
    ASSERT_EQ(NK_S_OK, PrerenderCache_AddRenderedFile(project_, path.c_str(), 0, 4000000, 0, nullptr));
    // An edit in the range puts it aside: an inactive file.
    tEVENT* e = static_cast<tEVENT**>(track->pEvents->pItems)[0];
    Event_SetFlagBits(e, EVF_MUTE, 1);
    EXPECT_EQ(1, PrerenderCache_InvalidateTrack(project_, track, 0));
    struct {
        int choice, button;
        NKRESULT want;
        bool fileStays;
    } cases[] = {
        {0, IDCANCEL, NK_E_PRERENDERCANCEL, true},
        {IDC_PC_SELECTION, IDOK, NK_S_OK, true},   // no time selection: nothing active there
        {IDC_PC_INACTIVE, IDOK, NK_S_OK, false},
    };
    for (const auto& c : cases) {
        s_CleanUp = {c.choice, c.button, false};
        SetTimer(nullptr, 0, 50, AnswerCleanUp);
        EXPECT_EQ(c.want, PrerenderCache_CleanUpDialog(frame_)) << c.choice;
        EXPECT_TRUE(s_CleanUp.seen);
        EXPECT_EQ(c.fileStays, GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) << c.choice;
    }
}

// Snapshots: the frame at the cursor to the clipboard, and with Shift to the next free
// "Image<n>" file of the project's recorded-files folder.
TEST_F(VideoPreviewTest, SnapshotsCopyTheCursorFrameToTheClipboardAndTheNextFreeFile)
{
    SetFormat(kClipW, kClipH);
    AddClip(20);
    HWND w = OpenPreview(360, 300);
    ASSERT_NE(nullptr, w);
    HWND toolbarPane = VideoPreview_GetPane(VPID_TOOLBARPANE);
    TrackView_SetCursor(g_MainTrackView, 7 * 400000, 0);
    // The preview has caught up with the cursor (the opening frame drawn late would be the one shown
    // after the request).
    ASSERT_TRUE(PumpUntil([] {
        VideoPreview_ShowFrame(-1, 0, 0, 1, 0);
        return PictureCorner() == FrameColour(7);
    }, 10000));
    // Another thread or program may have the clipboard open for a moment: opening it is tried until
    // it succeeds.
    const auto openClipboard = [] { return PumpUntil([] { return OpenClipboard(nullptr) != FALSE; }, 10000); };
    ASSERT_TRUE(openClipboard());
    EmptyClipboard();
    CloseClipboard();
    SendMessageW(toolbarPane, WM_COMMAND, ID_PREVIEW_COPY_SNAPSHOT, 0);
    ASSERT_TRUE(PumpUntil([] { return IsClipboardFormatAvailable(CF_DIB) != FALSE; }, 10000));
    ASSERT_TRUE(openClipboard());
    HANDLE data = GetClipboardData(CF_DIB);
    ASSERT_NE(nullptr, data);
    const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data));
    EXPECT_EQ(kClipW, h->biWidth);
    EXPECT_EQ(kClipH, std::abs(h->biHeight));
    // The frame's own colour near its bottom-right corner.
    const int32_t bpp = h->biBitCount / 8, stride = (kClipW * h->biBitCount + 31) / 32 * 4;
    const uint8_t* px = reinterpret_cast<const uint8_t*>(h + 1) +
                        static_cast<size_t>(h->biHeight > 0 ? 2 : kClipH - 3) * stride + (kClipW - 3) * bpp;
    EXPECT_EQ(FrameColour(7), RGB(px[2], px[1], px[0]));
    GlobalUnlock(data);
    CloseClipboard();
    // Shift + Save with Image0 and Image1 there: Image2.
    const std::wstring folder = Project_EnsureRecordFolder(project_);
    const std::wstring base = folder + (folder.empty() || folder.back() == L'\\' ? L"" : L"\\");
    g_Prefs.saveSnapshotAsPNG = 1;
    for (const wchar_t* name : {L"Image0.png", L"Image1.png"}) {
        HANDLE f = CreateFileW((base + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, f);
        CloseHandle(f);
    }
    const std::wstring want = base + L"Image2.png";
    DeleteFileW(want.c_str());
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE shift = keys[VK_SHIFT];
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(toolbarPane, WM_COMMAND, ID_PREVIEW_SAVE_SNAPSHOT, 0);
    keys[VK_SHIFT] = shift;
    SetKeyboardState(keys);
    EXPECT_TRUE(PumpUntil([&] { return GetFileAttributesW(want.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000));
    // It became media of the project; a frame of it reads back (once the renderer's thread has
    // written all of it).
    BITMAPINFOHEADER* dib = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return NkLoadPngDib(nullptr, want.c_str(), 1, &dib) == 0; }, 10000));
    Pump();
    if (dib) {
        EXPECT_EQ(kClipW, dib->biWidth);
        NkDibFree(dib, 0);
    }
    for (const wchar_t* name : {L"Image0.png", L"Image1.png", L"Image2.png"})
        DeleteFileW((base + name).c_str());
}

// A saved snapshot is as wide as the picture shows at the project's pixel aspect (unless the
// preferences say otherwise), a JPEG follows the quality preference, and a file that is open as
// media is closed for the save and opened again, showing what was saved.
TEST_F(VideoPreviewTest, SavedSnapshotsKeepTheDisplayAspectTheQualityAndPooledFiles)
{
    tVIDEOFORMATDESC timing;
    VideoFormatDesc_Init(&timing, 25.0, 0, 2.0);
    SIZE size = {kClipW, kClipH};
    ASSERT_EQ(NK_S_OK, VideoCtx_SetFormat(project_, 0, 28, &timing, &size, 25.0));
    AddClip(20);
    ASSERT_NE(nullptr, OpenPreview(360, 300));
    INkAXVideoPreview* r = VideoPreview_GetRenderer(0);
    ASSERT_NE(nullptr, r);
    const auto width = [](const std::wstring& path) {
        BITMAPINFOHEADER* dib = nullptr;
        const bool png = path.back() == L'g' && path[path.size() - 2] == L'n';
        int32_t w = -1;
        if ((png ? NkLoadPngDib(nullptr, path.c_str(), 1, &dib) : NkLoadJpegDib(nullptr, path.c_str(), 1, &dib)) == 0) {
            w = dib->biWidth;
            NkDibFree(dib, 0);
        }
        return w;
    };
    const auto save = [&](const std::wstring& path, int32_t wantWidth) {
        ASSERT_EQ(S_OK, r->RequestSnapshot(2, path.c_str()));
        VideoPreview_ShowFrame(7 * 400000, 0, 0, 1, 0);
        EXPECT_TRUE(PumpUntil([&] { return width(path) == wantWidth; }, 30000)) << "width " << width(path);
        Pump();
    };
    const std::wstring png = dir_.Path(L"shot.png");
    struct {
        uint32_t displayAspect;
        int32_t width;
    } cases[] = {{1, 2 * kClipW}, {0, kClipW}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.displayAspect);
        g_Prefs.snapshotDisplayAspect = c.displayAspect;
        DeleteFileW(png.c_str());
        save(png, c.width);
    }
    // Square media in the 2:1 project fill the middle half of the frame: widened, the middle half
    // of the snapshot, in the frame's own colour away from its digits.
    BITMAPINFOHEADER* dib = nullptr;
    g_Prefs.snapshotDisplayAspect = 1;
    DeleteFileW(png.c_str());
    save(png, 2 * kClipW);
    ASSERT_EQ(0, NkLoadPngDib(nullptr, png.c_str(), 1, &dib));
    const uint8_t* px = static_cast<const uint8_t*>(NkDibGetBits(dib)) + static_cast<size_t>(2) * NkDibGetStride(dib) +
                        (3 * kClipW / 2 - 6) * 4;
    const COLORREF want = FrameColour(7);
    EXPECT_NEAR(GetRValue(want), px[2], 2);
    EXPECT_NEAR(GetGValue(want), px[1], 2);
    EXPECT_NEAR(GetBValue(want), px[0], 2);
    NkDibFree(dib, 0);
    // JPEGs at the lowest and highest quality (whether the imaging honours it is its own affair).
    for (int32_t quality : {1, 100}) {
        g_Prefs.jpegSaveQuality = quality;
        save(dir_.Path(quality == 1 ? L"low.jpg" : L"high.jpg"), 2 * kClipW);
    }
    // The snapshot file is media of the project: closed for the save, open again afterwards.
    tMEDIA* media = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, png.c_str(), &media, 0, nullptr));
    INkFileReader* reader = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(Media_GetReader(media, &reader)));
    if (reader)
        reader->Release();
    ASSERT_NE(nullptr, media->pReader);
    g_Prefs.snapshotDisplayAspect = 0;
    save(png, kClipW);
    EXPECT_EQ(0u, media->dwFlags & MEDIAF_OFFLINE);
    EXPECT_NE(nullptr, media->pReader) << "opened again after the save";
}

// While a render writes frames the output pane shows every so many of them, fitted and centred,
// and none when the preference is off; a forced one always shows.
TEST_F(VideoPreviewTest, RenderProgressFramesShowEverySoManyFrames)
{
    SetFormat(kClipW, kClipH);
    ASSERT_NE(nullptr, OpenPreview(360, 300));
    HWND pane = VideoPreview_GetPane(VPID_OUTPUT);
    ASSERT_NE(nullptr, pane);
    RECT client;
    GetClientRect(pane, &client);
    BITMAPINFOHEADER* frame = NkDibCreate32(kClipW, kClipH);
    ASSERT_NE(nullptr, frame);
    const auto fill = [&](COLORREF c) {
        auto* p = static_cast<uint8_t*>(NkDibGetBits(frame));
        for (int32_t i = 0; i < kClipW * kClipH; ++i) {
            p[i * 4] = GetBValue(c);
            p[i * 4 + 1] = GetGValue(c);
            p[i * 4 + 2] = GetRValue(c);
            p[i * 4 + 3] = 255;
        }
    };
    const auto centre = [&] {
        HDC dc = GetDC(pane);
        const COLORREF c = GetPixel(dc, client.right / 2, client.bottom / 2);
        ReleaseDC(pane, dc);
        return c;
    };
    g_Prefs.updatePreviewEveryXFrames = 5;
    struct {
        uint32_t on;
        int64_t frame;
        int forced;
        bool shown;
    } cases[] = {{1, 10, 0, true}, {1, 11, 0, false}, {1, 13, 1, true}, {0, 15, 0, false}, {1, 0, 0, true}};
    uint32_t n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "on " << c.on << " frame " << c.frame << " forced " << c.forced);
        const COLORREF before = centre();
        COLORREF colour = RGB(20 * n, 250 - 30 * n, 60 + 20 * n);
        ++n;
        fill(colour);
        g_Prefs.renderProgressInPreview = c.on;
        VideoPreview_ShowRenderProgress(c.frame, c.forced, frame, NkDibGetBits(frame));
        EXPECT_EQ(c.shown ? colour : before, centre());
    }
    // The picture at a whole enlargement in the middle of the pane: the area left and right of
    // a 320 x 180 picture in a 360-wide pane is not drawn.
    const SIZE fitted = VideoPreview_FitSize(kClipW, kClipH, client.right, client.bottom, 0);
    HDC dc = GetDC(pane);
    const int left = (client.right - fitted.cx) / 2;
    EXPECT_EQ(RGB(20 * 5, 250 - 30 * 5, 60 + 20 * 5), GetPixel(dc, left + 1, client.bottom / 2));
    if (left > 1) {
        EXPECT_NE(RGB(20 * 5, 250 - 30 * 5, 60 + 20 * 5), GetPixel(dc, left - 2, client.bottom / 2));
    }
    ReleaseDC(pane, dc);
    NkDibFree(frame, 0);
}

// Video plug-ins dragged onto the window are taken with the copy cursor and join the end of the
// project's output chain; audio plug-ins and folders are refused and change nothing.
TEST_F(VideoPreviewTest, DroppedVideoPlugInsJoinTheOutputChain)
{
    SetFormat(kClipW, kClipH);
    ASSERT_NE(nullptr, OpenPreview(360, 300));
    static tPLUGINNODE node = {};
    const auto list = [](uint32_t flags, const GUID& guid) {
        auto* item = static_cast<tPLUGINDRAGITEM*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tPLUGINDRAGITEM)));
        item->dwFlags = flags;
        item->info.guid = guid;
        item->info.dwFlags = (flags & PLUGINDRAG_FOLDER) ? uint32_t(PIF_FOLDER) : 0u;
        item->pNode = &node;
        tNKLIST* l = nullptr;
        EXPECT_EQ(NK_S_OK, OpenList_AddEntry(&l, L"Plug-In", 0, 0, -1, 0, reinterpret_cast<intptr_t>(item),
                                             OPENKIND_PLUGIN, 0));
        return l;
    };
    struct {
        uint32_t flags;
        LRESULT cursor;
        int32_t chain;
    } cases[] = {{0, VPDROP_REFUSE, 0},
                 {PLUGINDRAG_VIDEO | PLUGINDRAG_FOLDER, VPDROP_REFUSE, 0},
                 {PLUGINDRAG_VIDEO, VPDROP_COPY, 1},
                 {PLUGINDRAG_VIDEO, VPDROP_COPY, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        tNKLIST* l = list(c.flags, CLSID_NkBrightnessFx);
        EXPECT_EQ(c.cursor, VideoPreview_OnDrop(l, VPDROP_OVER));
        VideoPreview_OnDrop(l, VPDROP_DROP);
        PlugInDrag_FreeList(l);
        ASSERT_EQ(c.chain, VideoFx_GetCount(project_->pOutputFx));
        if (c.chain) {
            EXPECT_TRUE(IsEqualGUID(CLSID_NkBrightnessFx, NkVideoPlugin_GetCache(project_->pOutputFx, c.chain - 1)->ident));
        }
    }
    EXPECT_TRUE(VideoPreview_Contains(VideoPreview_GetPane(VPID_OUTPUT)));
    EXPECT_FALSE(VideoPreview_Contains(frame_));
}

// The overlay commands reach the renderer: one channel as grey levels or in colour, and back to
// the plain picture when overlays go off.
TEST_F(VideoPreviewTest, IsolatedChannelsShowInTheOutputPane)
{
    SetFormat(kClipW, kClipH);
    AddClip(20);
    HWND w = OpenPreview(360, 300);
    ASSERT_NE(nullptr, w);
    HWND toolbarPane = VideoPreview_GetPane(VPID_TOOLBARPANE);
    App_FlushChangesForced();
    Pump();
    TrackView_PlaceCursor(g_MainTrackView, 9 * 400000, 0);
    Pump();
    ASSERT_EQ(9 * 400000, TrackView_GetCursor(g_MainTrackView));
    const COLORREF c = FrameColour(9);
    struct {
        int command;
        COLORREF want;
    } cases[] = {
        {ID_PREVIEW_GREY_RED, RGB(GetRValue(c), GetRValue(c), GetRValue(c))},
        {ID_PREVIEW_ISOLATE_GREEN, RGB(0, GetGValue(c), 0)},
        {ID_PREVIEW_GREY_BLUE, RGB(GetBValue(c), GetBValue(c), GetBValue(c))},
        {ID_PREVIEW_OVERLAYS, c},   // overlays off: the plain picture
    };
    for (const auto& k : cases) {
        SendMessageW(toolbarPane, WM_COMMAND, k.command, 0);
        Pump();
        SyncRenderer();
        EXPECT_EQ(k.want, PictureCorner()) << k.command << " cursor " << TrackView_GetCursor(g_MainTrackView);
    }
}

// Build Dynamic RAM Preview: every frame of the loop region is rendered into the output cache, the
// cursor follows the build and the loop region ends up selected; without a loop region it is
// refused.
TEST_F(VideoPreviewTest, ARamPreviewRendersTheLoopRegionIntoTheCache)
{
    SetFormat(kClipW, kClipH);
    AddClip(20);
    ASSERT_NE(nullptr, OpenPreview(360, 300));
    App_FlushChangesForced();
    Pump();
    g_Prefs.enableDynamicVideoCaching = 1;
    g_Prefs.cbMaxVideoRamBuffer = 64u << 20;
    TrackView_SetLoopRegion(g_MainTrackView, 0, 0);
    EXPECT_FALSE(VideoPreview_CanBuildRamPreview());
    EXPECT_EQ(NK_S_FALSE, VideoPreview_BuildRamPreview());
    const int64_t length = 8 * 400000;   // frames 0 to 8
    TrackView_SetLoopRegion(g_MainTrackView, 0, length);
    ASSERT_TRUE(VideoPreview_CanBuildRamPreview());
    ASSERT_TRUE(SUCCEEDED(VideoPreview_BuildRamPreview()));
    EXPECT_TRUE(PumpUntil([] { return !VideoPreview_IsBuildingRamPreview(); }, 30000));
    Pump();
    int64_t start = -1, selected = -1;
    TrackView_GetSelectionRange(g_MainTrackView, &start, &selected);
    EXPECT_EQ(0, start);
    EXPECT_EQ(length, selected);
    tVIDEORENDERCTX* ctx = VideoCtx_Acquire(project_, 0, 0);
    ASSERT_NE(nullptr, ctx);
    auto* cache = static_cast<tFRAMECACHE*>(ctx->apFrameCaches[0]);
    const int32_t entries = cache ? FrameCache_GetEntryCount(cache) : 0;
    VideoCtx_Release(project_, ctx, 0, 0);
    EXPECT_GE(entries, 9);
}

// A new current project: the window follows it, and the old one can go without the preview
// holding on to it.
TEST_F(VideoPreviewTest, TheWindowFollowsTheCurrentProject)
{
    SetFormat(kClipW, kClipH);
    AddClip(20);
    ASSERT_NE(nullptr, OpenPreview(360, 300));
    TrackView_PlaceCursor(g_MainTrackView, 4 * 400000, 0);
    VideoPreview_ShowFrame(-1, 0, 0, 1, 0);
    Pump();
    tPROJECT* other = Project_Create();
    ASSERT_NE(nullptr, other);
    tVIDEOFORMATDESC timing;
    VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
    const SIZE size = {320, 240};
    ASSERT_EQ(NK_S_OK, VideoCtx_SetFormat(other, 0, 28, &timing, &size, 25.0));
    tPROJECT* old = project_;
    App_SetCurrentProject(other);
    project_ = other;
    Project_Destroy(old);
    App_FlushChangesForced();
    Pump();
    HWND status = VideoPreview_GetPane(VPID_STATUS);
    InvalidateRect(status, nullptr, FALSE);
    UpdateWindow(status);
    EXPECT_EQ(0, wcsncmp(L"320x240", VideoPreview_GetStatusValue(0), 7)) << VideoPreview_GetStatusValue(0);
    // The new project has no video: the frame at the cursor draws nothing, and nothing fails.
    EXPECT_TRUE(SUCCEEDED(VideoPreview_ShowFrame(-1, 0, 0, 1, 0)));
}

// Closing the frame while the preview plays: the window goes with it and nothing waits for ever.
TEST_F(VideoPreviewTest, TheFrameClosesWhileThePreviewPlays)
{
    SetFormat(kClipW, kClipH);
    AddClip(50);
    ASSERT_NE(nullptr, OpenPreview(360, 300));
    ASSERT_EQ(NK_S_OK, TrackView_TransportPlay(g_MainTrackView, 0));
    ASSERT_TRUE(PumpUntil([] { return Transport_GetPosEx(0) > 1000000; }));
    s_Answer = IDNO;   // do not save
    const DWORD began = GetTickCount();
    CloseFrame();
    EXPECT_LT(GetTickCount() - began, 30000u) << "the close waited";
    EXPECT_EQ(nullptr, VideoPreview_GetWindow());
    EXPECT_FALSE(Transport_IsPlaying());
    EXPECT_EQ(nullptr, VideoEngine_GetVideoOutput(0)->GetRenderer());
}

} // namespace

