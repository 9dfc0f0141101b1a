// The Video FX window for real: opened on an event's effects as the event's FX button does, its
// page and keyframe strip driven by messages, the frames the video engine renders read back, and
// every edit undone and redone. With TOVIN_VFX_SHOT set to a path, a picture of the window is
// written there.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../media/video_fixtures.h"
#include "../persist/persist_fixture.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "model/video_fx.h"
#include "nkdib.h"
#include "nkmetric.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/videofx/keyframe_curves.h"
#include "plugins/videofx/video_fx_wnd.h"
#include "timeline/timeline.h"
#include "tracks/keyframes/keyframe_strip.h"
#include "video/frame_cache.h"
#include "video/video_engine.h"

namespace {

const wchar_t kRoot[] = L"Tovin Tests";
const wchar_t kSub[] = L"Video FX Window";
constexpr uint32_t kVersion = 0x5000086;
constexpr int32_t kW = 128, kH = 72;
constexpr int64_t kSecond = 10000000;

void Pump()
{
    MSG msg;
    for (int i = 0; i < 200 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class VideoFxWindowTest : public persisttest::PersistTest {
protected:
    void SetUp() override
    {
        PersistTest::SetUp();
        CoInitialize(nullptr);
        UndoBuffer_SetServices(nullptr);
        NkMetric_DeleteStore(kRoot, kVersion, kSub);
        ASSERT_EQ(0, NkMetric_Open(&store_, kRoot, kVersion, kSub));
        PlugInStore_Set(store_);
        EnumeratePlugIns();
        tVIDEOCTXHOOKS hooks = {VideoEngine_BuildContext, VideoEngine_ReleaseContext};
        VideoCtx_SetHooks(&hooks);
        ASSERT_EQ(NK_S_OK, KeyframeCurves_Init(&g_KeyframeCurves));
        VideoFxWnd_InstallHooks();
        g_Prefs.enableSnapping = 0;
        g_Prefs.quantizeToFrames = 0;
        g_Prefs.syncCursor = 0;
        project_ = persisttest::NewEmptyProject();
        ASSERT_NE(nullptr, project_);
        g_CurrentProject = project_;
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
        media_ = OpenMedia(project_, path);
        ASSERT_NE(nullptr, media_);
        track_ = AddTrack(project_, TRACKTYPE_VIDEO, L"Pictures");
        first_ = AddClip(0, 2 * kSecond, L"First");
        second_ = AddClip(2 * kSecond, 2 * kSecond, L"Second");
        Project_SetModified(project_, 0);
    }

    void TearDown() override
    {
        VideoFxWnd_Close();
        Pump();
        g_CurrentProject = nullptr;
        Project_Destroy(project_);
        VideoFx_SetHooks(nullptr);
        KeyframeCurves_Free(&g_KeyframeCurves);
        VideoCtx_SetHooks(nullptr);
        FreePlugInLists();
        PlugInStore_Set(nullptr);
        NkMetric_Close(store_);
        NkMetric_DeleteStore(kRoot, kVersion, kSub);
        CoUninitialize();
        PersistTest::TearDown();
    }

    tEVENT* AddClip(int64_t start, int64_t length, const wchar_t* name)
    {
        tEVENT* e = AddEvent(project_, track_, start, length, name);
        AddTake(project_, e, media_, start, length, nullptr, 1);
        EXPECT_EQ(NK_S_OK, Track_BuildSegments(track_, 1));
        return e;
    }

    // A brightness filter on the event's chain, with its one keyframe at 0.
    tNKVIDEOFILTERCACHE* AddBrightness(tEVENT* e)
    {
        CProjectLock lock(project_, 1);
        tNKVIDEOFILTERCACHE* c = VideoFx_InsertPlugIn(&e->props.pVideo->pFxChain, CLSID_NkBrightnessFx, -1, -1);
        if (c)
            VideoFx_SetHostContext(c, e, VFXCHAIN_EVENT);
        return c;
    }

    // What the event's FX button does.
    void PressFxButton(tEVENT* e) { VideoFx_GetHooks().pfnWndOpen(VFXCHAIN_EVENT, e, nullptr); }

    tVIDEOFXWND* Wnd() { return VideoFxWnd_Get(); }
    HWND Child(int id) { return GetDlgItem(GetDlgItem(VideoFxWnd_GetWindow(Wnd()), IDC_VFX_VIEW), id); }
    tKEYFRAMESTRIP* Strip() { return VideoFxWnd_GetStrip(Wnd()); }
    HWND StripWnd() { return Strip()->view.hwnd; }
    tNKLIST* Chain(tEVENT* e) { return e->props.pVideo->pFxChain; }
    tNKVIDEOFILTERCACHE* Fx(tEVENT* e, int i) { return NkVideoPlugin_GetCache(Chain(e), i); }

    // The brightness values of the keyframes of a cache, in order.
    std::vector<std::pair<int64_t, float>> Keys(tNKVIDEOFILTERCACHE* c)
    {
        std::vector<std::pair<int64_t, float>> out;
        INkVideoPlugIn* p = reinterpret_cast<INkVideoPlugIn*>(c->pPlugin);
        for (int32_t i = 0; i < NkVideoKeyframe_GetCount(c); ++i) {
            tNKVIDEOKEYFRAME* k = NkVideoKeyframe_Get(c, i);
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
        HWND page = Child(IDC_VFX_PAGE);
        HWND slider = GetDlgItem(page, IDC_VFX_PARAM0 + 2 * param);
        ASSERT_NE(nullptr, slider);
        const int target = static_cast<int>(fraction * 1000);
        const int from = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
        for (int step = 1; step <= 4; ++step) {
            const int pos = from + (target - from) * step / 4;
            SendMessageW(slider, TBM_SETPOS, TRUE, pos);
            SendMessageW(page, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, pos), reinterpret_cast<LPARAM>(slider));
        }
        SendMessageW(page, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
    }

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
        if (VideoEngine_RenderProjectFrame(project_, n, 0, &dib, &bits, nullptr, &entry, &error, 0, nullptr, 0, 0, -1) !=
            NK_S_OK)
            return -1;
        const uint8_t* p = static_cast<const uint8_t*>(bits);
        double sum = 0;
        const int count = dib->biWidth * std::abs(dib->biHeight);
        for (int i = 0; i < count; ++i)
            sum += p[4 * i] + p[4 * i + 1] + p[4 * i + 2];
        VideoEngine_ReleaseProjectFrame(project_, 0, entry);
        return sum / (3.0 * count);
    }

    uint32_t UndoCount() { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))); }
    NKRESULT Undo()
    {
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
    HNKMETRIC store_ = nullptr;
    tPROJECT* project_ = nullptr;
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
    EXPECT_EQ(window, VideoFxWnd_GetWindow(Wnd()));
    EXPECT_EQ(second_, VideoFxWnd_GetOwner(Wnd()));
    // A message naming something that is no event of the project changes nothing.
    static int bogus[64];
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

TEST_F(VideoFxWindowTest, KeyframesSetOnTheStripChangeTheRenderedFrameAtTheirTimes)
{
    tNKVIDEOFILTERCACHE* fx = AddBrightness(first_);
    ASSERT_NE(nullptr, fx);
    const double plain0 = Red(0), plain25 = Red(25), plain12 = Red(12), plain37 = Red(37);
    PressFxButton(first_);
    Pump();
    // A keyframe at one second from the strip (cursor there, Insert), then the page's slider
    // lifts the brightness there to +0.5: the frame at 1 s is brighter, 0 s is not, and the
    // frame in between lies between.
    KeyframeStrip_SetCursorTime(Strip(), kSecond, 0);
    PressKey(StripWnd(), VK_INSERT);
    ASSERT_EQ(2, NkVideoKeyframe_GetCount(fx));
    DragSlider(0, 0.75f);   // -1 .. 1: three quarters is +0.5
    const auto keys = Keys(fx);
    ASSERT_EQ(2u, keys.size());
    EXPECT_EQ(0, keys[0].first);
    EXPECT_FLOAT_EQ(0.0f, keys[0].second);
    EXPECT_EQ(kSecond, keys[1].first);
    EXPECT_NEAR(0.5f, keys[1].second, 0.002f);
    EXPECT_NEAR(plain0, Red(0), 0.5);
    const double lit = Red(25), half = Red(12);
    EXPECT_GT(lit, plain25 + 40);
    EXPECT_GT(half, plain12 + 10);
    EXPECT_LT(half - plain12, lit - plain25);
    // A double click on the strip at 1.5 s adds a keyframe holding the value there: the frames
    // after 1 s stay lifted.
    const int x = KeyframeStrip_TimeToX(&Strip()->view, kSecond + kSecond / 2);
    const int y = Strip()->view.panes[TVP_TRACKAREA]->rect.top + Strip()->rowHeight / 2;
    POINT pt = {x, y};
    ClientToScreen(StripWnd(), &pt);
    SendMessageW(StripWnd(), WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    SendMessageW(StripWnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(StripWnd(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    ASSERT_EQ(3, NkVideoKeyframe_GetCount(fx));
    EXPECT_NEAR(0.5f, Keys(fx)[2].second, 0.002f);
    EXPECT_GT(Red(37), plain37 + 40);
}

TEST_F(VideoFxWindowTest, EachEditIsOneUndoStepThatUndoAndRedoTakeBackAndBringAgain)
{
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    const uint32_t before = UndoCount();
    const double plain = Red(25);
    // Insert on the strip: one step.
    KeyframeStrip_SetCursorTime(Strip(), kSecond, 0);
    PressKey(StripWnd(), VK_INSERT);
    EXPECT_EQ(before + 1, UndoCount());
    // A whole slider drag: one more.
    DragSlider(0, 1.0f);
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
    EXPECT_NEAR(lit, Red(25), 1.0);
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_NEAR(plain, Red(25), 0.5);
    EXPECT_EQ(2, NkVideoKeyframe_GetCount(Fx(first_, 0)));
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(1, NkVideoKeyframe_GetCount(Fx(first_, 0)));
    EXPECT_EQ(first_, VideoFxWnd_GetOwner(Wnd()));
    EXPECT_EQ(1, Strip()->rowTotal);
    ASSERT_EQ(NK_S_OK, Redo());
    ASSERT_EQ(NK_S_OK, Redo());
    EXPECT_EQ(2, NkVideoKeyframe_GetCount(Fx(first_, 0)));
    EXPECT_NEAR(lit, Red(25), 1.0);
    // The strip edits the restored effect: a drag of its keyframe is one step again.
    const uint32_t now = UndoCount();
    KeyframeStrip_SetCursorTime(Strip(), kSecond / 2, 0);
    PressKey(StripWnd(), VK_INSERT);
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
    KeyframeStrip_SelectRange(&Strip()->source, 0, 1, kSecond, kSecond);
    SendMessageW(StripWnd(), WM_COPY, 0, 0);
    // Row 1 takes it at 0.5 s.
    KeyframeStrip_SelectRow(Strip(), 1, 0);
    EXPECT_EQ(1, VideoFxWnd_GetCurrentIndex(Wnd()));
    KeyframeStrip_SetCursorTime(Strip(), kSecond / 2, 0);
    const uint32_t steps = UndoCount();
    SendMessageW(StripWnd(), WM_PASTE, 0, 0);
    EXPECT_EQ(steps + 1, UndoCount());
    const auto keys = Keys(b);
    ASSERT_EQ(2u, keys.size());
    EXPECT_EQ(kSecond / 2, keys[1].first);
    EXPECT_NEAR(0.5f, keys[1].second, 0.002f);
    EXPECT_EQ(2, NkVideoKeyframe_GetCount(a));
    // The dissolve's row has a format of its own: nothing to paste there.
    wchar_t fa[128], fo[128];
    Strip()->source.ops.GetClipboardFormatName(&Strip()->source, 0, fa, 128);
    Strip()->source.ops.GetClipboardFormatName(&Strip()->source, 2, fo, 128);
    EXPECT_EQ(0, wcsncmp(fa, L"Zarn Tovin Video FX Keyframes {", 31));
    EXPECT_STRNE(fa, fo);
    KeyframeStrip_SelectRow(Strip(), 2, 0);
    SendMessageW(StripWnd(), WM_PASTE, 0, 0);
    EXPECT_EQ(1, NkVideoKeyframe_GetCount(other));
    EXPECT_EQ(steps + 1, UndoCount());
}

TEST_F(VideoFxWindowTest, DamagedKeyframeDataOnTheClipboardIsRefusedAndTheEffectKeepsItsKeyframes)
{
    tNKVIDEOFILTERCACHE* fx = AddBrightness(first_);
    PressFxButton(first_);
    Pump();
    wchar_t format[128];
    Strip()->source.ops.GetClipboardFormatName(&Strip()->source, 0, format, 128);
    const UINT cf = RegisterClipboardFormatW(format);
    auto put = [&](const std::vector<uint8_t>& bytes) {
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        memcpy(GlobalLock(g), bytes.data(), bytes.size());
        GlobalUnlock(g);
        ASSERT_TRUE(OpenClipboard(StripWnd()));
        EmptyClipboard();
        SetClipboardData(cf, g);
        CloseClipboard();
    };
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
        std::vector<uint8_t> r = record(kSecond, 5000, {1, 2, 3, 4});
        cases[1].bytes = {1, 0, 0, 0};
        cases[1].bytes.insert(cases[1].bytes.end(), r.begin(), r.end());
        r = record(kSecond, 8, {1, 2, 3, 4, 5, 6, 7, 8});
        cases[2].bytes = {1, 0, 0, 0};
        cases[2].bytes.insert(cases[2].bytes.end(), r.begin(), r.end());
        std::vector<uint8_t> tail = record(0, 0, {});
        cases[0].bytes.insert(cases[0].bytes.end(), tail.begin(), tail.end());
    }
    const auto keys = Keys(fx);
    const double red = Red(25);
    for (const auto& c : cases) {
        put(c.bytes);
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
    VideoFx_GetHooks().pfnWndDetachTarget();
    EXPECT_EQ(nullptr, VideoFxWnd_GetOwner(Wnd()));
    EXPECT_EQ(0, Strip()->source.kind);
    {
        CProjectLock lock(project_, 1);
        Track_DeleteEventAt(project_, track_, 0, 1, 0);
    }
    HWND view = GetDlgItem(VideoFxWnd_GetWindow(Wnd()), IDC_VFX_VIEW);
    InvalidateRect(view, nullptr, TRUE);
    UpdateWindow(view);
    Pump();
    EXPECT_EQ(nullptr, Wnd());
}

TEST_F(VideoFxWindowTest, APictureOfTheWindowOnAnEventWithKeyframes)
{
    tNKVIDEOFILTERCACHE* fx = AddBrightness(first_);
    ASSERT_NE(nullptr, AddBrightness(first_));
    PressFxButton(first_);
    Pump();
    g_Prefs.drawKeyframeGradients = 1;
    for (int64_t t : {kSecond / 2, kSecond, 3 * kSecond / 2}) {
        KeyframeStrip_SetCursorTime(Strip(), t, 0);
        PressKey(StripWnd(), VK_INSERT);
    }
    KeyframeStrip_SetType(Strip(), 4);
    KeyframeStrip_SetCursorTime(Strip(), kSecond, 0);
    DragSlider(0, 0.8f);
    EXPECT_EQ(4, NkVideoKeyframe_GetCount(fx));
    HWND w = VideoFxWnd_GetWindow(Wnd());
    SetWindowPos(w, HWND_TOP, 20, 20, 560, 420, SWP_SHOWWINDOW);
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    const char* shot = std::getenv("TOVIN_VFX_SHOT");
    if (!shot)
        return;
    RECT r;
    GetWindowRect(w, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    BITMAPINFOHEADER* dib = NkDibCreate32(width, height);
    ASSERT_NE(nullptr, dib);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    GetDIBits(mem, bitmap, 0, height, NkDibGetBits(dib), reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    std::wstring path(shot, shot + strlen(shot));
    EXPECT_EQ(NK_S_OK, NkSaveDiskPngDib(path.c_str(), dib, nullptr, nullptr, nullptr));
    NkDibFree(dib, 0);
}

} // namespace
