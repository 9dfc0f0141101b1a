// The preview renderer driven by the video engine for real: the frame at a time of a project is
// what a visible window shows. With TOVIN_PREVIEW_HOLD_MS set the window stays up that long
// afterwards (for a screenshot of the display).
#include "../model/model_fixture.h"
#include "../media/media_fixtures.h"
#include "../media/video_fixtures.h"

#include "model/app_state.h"
#include "model/track_compute.h"
#include "model/video_ctx.h"
#include "preview/play_ahead.h"
#include "preview/preview_renderer.h"
#include "video/video_engine.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int32_t kW = 320, kH = 180;

class PreviewEngineTest : public ModelTest {
protected:
    void SetUp() override
    {
        tVIDEOCTXHOOKS hooks = {VideoEngine_BuildContext, VideoEngine_ReleaseContext};
        VideoCtx_SetHooks(&hooks);
        ModelTest::SetUp();
        g_CurrentProject = project;
    }
    void TearDown() override
    {
        g_CurrentProject = nullptr;
        ModelTest::TearDown();
        VideoCtx_SetHooks(nullptr);
    }
    // A project at 25 frames/s of one video track with a 20-frame clip of numbered frames.
    void BuildClipProject(tVIDEOFORMATDESC* timing)
    {
        VideoFormatDesc_Init(timing, 25.0, 0, 1.0);
        SIZE size = {kW, kH};
        ASSERT_EQ(NK_S_OK, VideoCtx_SetFormat(project, 0, 28, timing, &size, 25.0));
        fixtures::AviSpec spec;
        spec.width = kW;
        spec.height = kH;
        spec.frames = 20;
        const std::wstring path = dir.Path(L"clip.avi");
        fixtures::WriteAvi(path, spec);
        tMEDIA* media = nullptr;
        ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &media, 0, nullptr));
        tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
        ASSERT_NE(nullptr, AddEventWithTake(track, media, 0, kClipLength, 0));
        ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    }
    static constexpr int64_t kClipLength = 8000000;
    fixtures::TempDir dir;
};

TEST_F(PreviewEngineTest, TheWindowShowsTheProjectFrameAtTheTimeAsked)
{
    tVIDEOFORMATDESC timing;
    ASSERT_NO_FATAL_FAILURE(BuildClipProject(&timing));

    HWND w = CreateWindowExW(0, L"STATIC", L"Video Preview", WS_POPUP | WS_VISIBLE, 40, 40, kW, kH, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(nullptr, w);
    UpdateWindow(w);
    INkAXVideoPreview* r = nullptr;
    ASSERT_EQ(NK_S_OK, NkAXFunc_GetVideoPreviewClass2(&r));
    BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), kW, kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    tVIDEOPREVIEWINIT init = {&header, &timing, 25.0, 0, VideoEngine_RenderPreviewFrame, VideoEngine_ReleaseFrame,
                              0, nullptr, nullptr};
    ASSERT_EQ(S_OK, r->Init(w, &init));
    const RECT out = {0, 0, kW, kH};
    r->SetOutputRect(&out, 0);
    HDC dc = GetDC(w);
    for (uint32_t n : {5u, 12u}) {
        r->ShowFrame(static_cast<int64_t>(n) * 400000);
        r->Sync();
        // The frame's own colour, away from its digits and its stamp.
        const COLORREF want = RGB(40 + (n * 53) % 160, 40 + (n * 97) % 160, 40 + (n * 29) % 160);
        EXPECT_EQ(want, GetPixel(dc, kW - 5, kH - 5)) << "frame " << n;
        EXPECT_EQ(want, GetPixel(dc, 4, kH / 2 + 30)) << "frame " << n;
    }
    ReleaseDC(w, dc);
    if (const char* hold = std::getenv("TOVIN_PREVIEW_HOLD_MS")) {
        const DWORD until = GetTickCount() + static_cast<DWORD>(std::atoi(hold));
        while (GetTickCount() < until) {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&m);
            r->ShowFrame(12 * 400000);
            Sleep(50);
        }
    }
    r->Release();
    DestroyWindow(w);
}

// Playback's clock: real time from the start, round a loop of the given length.
class CLoopClock final : public IPlayPositionSource {
public:
    // slower: real time divided by it (a slow clock leaves a busy machine time for each frame).
    explicit CLoopClock(int64_t length, int64_t slower = 1) : m_length(length), m_slower(slower) {}
    void Restart() { m_start = GetTickCount(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetPosition(int64_t* t) override
    {
        *t = static_cast<int64_t>(GetTickCount() - m_start) * 10000 / m_slower % m_length;
        return S_OK;
    }

private:
    DWORD m_start = GetTickCount();
    const int64_t m_length;
    const int64_t m_slower;
};

struct tSHOWN {
    std::mutex lock;
    std::vector<std::pair<int64_t, COLORREF>> frames;   // time, the colour at one corner
};

void RecordShown(void* context, const BITMAPINFOHEADER* dib, const void* bits, int32_t, int32_t, int64_t time)
{
    if (!dib || !bits || dib->biBitCount != 32)
        return;
    const int32_t h = std::abs(dib->biHeight), x = dib->biWidth - 5, y = h - 5;
    const int32_t row = dib->biHeight > 0 ? h - 1 - y : y;
    const uint8_t* p = static_cast<const uint8_t*>(bits) + (static_cast<size_t>(row) * dib->biWidth + x) * 4;
    auto* shown = static_cast<tSHOWN*>(context);
    std::lock_guard<std::mutex> l(shown->lock);
    shown->frames.push_back({time, RGB(p[2], p[1], p[0])});
}

// A renderer of the engine's frames into the window, playing by the clock.
void OpenPlayer(HWND w, const tVIDEOFORMATDESC* timing, IPlayPositionSource* clock, INkAXVideoPreview** player)
{
    INkAXVideoPreview* r = nullptr;
    ASSERT_EQ(NK_S_OK, NkAXFunc_GetVideoPreviewClass2(&r));
    *player = r;
    BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), kW, kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    tVIDEOPREVIEWINIT init = {&header, timing, 25.0, 0, VideoEngine_RenderPreviewFrame,
                              VideoEngine_ReleaseFrame, 0, clock, nullptr};
    ASSERT_EQ(S_OK, r->Init(w, &init));
    const RECT out = {0, 0, kW, kH};
    r->SetOutputRect(&out, 0);
}

TEST_F(PreviewEngineTest, PlaybackShowsTheFramesTheCacheRenderedAhead)
{
    tVIDEOFORMATDESC timing;
    ASSERT_NO_FATAL_FAILURE(BuildClipProject(&timing));
    const int64_t length = kClipLength;
    ASSERT_EQ(NK_S_OK, VideoCache_Startup());
    PreviewPlayAhead_ResetStats();

    HWND w = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, w);
    CLoopClock clock(length);
    INkAXVideoPreview* r = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenPlayer(w, &timing, &clock, &r));
    tSHOWN shown;
    r->SetFrameCallback(RecordShown, &shown);
    r->SetPlayRange(1, 0, length);
    ASSERT_EQ(S_OK, r->Play());
    // Round the loop until playback has taken many frames from the cache.
    tPREVIEWPLAYAHEADSTATS stats = {};
    for (const DWORD until = GetTickCount() + 30000; GetTickCount() < until;) {
        PreviewPlayAhead_GetStats(&stats);
        if (stats.served >= 30)
            break;
        Sleep(20);
    }
    r->Stop();
    r->SetFrameCallback(nullptr, nullptr);
    r->Release();
    DestroyWindow(w);
    VideoCache_Shutdown();
    EXPECT_GE(stats.served, 30) << "rendered here " << stats.rendered << ", left out " << stats.missed;
    // Every frame shown, from the cache or not, is the frame of its time.
    std::lock_guard<std::mutex> l(shown.lock);
    ASSERT_FALSE(shown.frames.empty());
    for (const auto& [time, colour] : shown.frames) {
        const uint32_t n = static_cast<uint32_t>(time / 400000);
        EXPECT_EQ(RGB(40 + (n * 53) % 160, 40 + (n * 97) % 160, 40 + (n * 29) % 160), colour) << "frame " << n;
    }
}

// Stopped on a frame, the renderer draws the frames after it ahead; playback from there then
// starts on them, from its first frame on, none drawn by playback itself, each the frame of its time.
TEST_F(PreviewEngineTest, StoppedOnAFrameTheFramesAfterItAreDrawnAheadAndPlaybackStartsOnThem)
{
    tVIDEOFORMATDESC timing;
    ASSERT_NO_FATAL_FAILURE(BuildClipProject(&timing));
    ASSERT_EQ(NK_S_OK, VideoCache_Startup());
    PreviewPlayAhead_ResetStats();

    HWND w = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, w);
    CLoopClock clock(kClipLength, 4);
    INkAXVideoPreview* r = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenPlayer(w, &timing, &clock, &r));
    r->ShowFrame(0);
    tPREVIEWPLAYAHEADSTATS stats = {};
    for (const DWORD until = GetTickCount() + 30000; GetTickCount() < until;) {
        PreviewPlayAhead_GetStats(&stats);
        if (stats.stoppedAhead >= 12)
            break;
        Sleep(20);
    }
    EXPECT_GE(stats.stoppedAhead, 12) << "the frames after the one shown were not drawn ahead";
    EXPECT_EQ(0, stats.served + stats.rendered + stats.missed) << "nothing plays while stopped";

    tSHOWN shown;
    r->SetFrameCallback(RecordShown, &shown);
    r->SetPlayRange(0, 0, kClipLength);
    clock.Restart();
    ASSERT_EQ(S_OK, r->Play());
    for (const DWORD until = GetTickCount() + 30000; GetTickCount() < until;) {
        {
            std::lock_guard<std::mutex> l(shown.lock);
            if (shown.frames.size() >= 6)
                break;
        }
        Sleep(10);
    }
    r->Stop();
    PreviewPlayAhead_GetStats(&stats);
    r->SetFrameCallback(nullptr, nullptr);
    r->Release();
    DestroyWindow(w);
    VideoCache_Shutdown();
    std::lock_guard<std::mutex> l(shown.lock);
    ASSERT_GE(shown.frames.size(), 6u);
    EXPECT_EQ(0, stats.rendered) << "frames drawn by playback itself";
    // Without frames ready, a run leaves out its first frames while the worker catches up.
    std::string times;
    for (const auto& f : shown.frames)
        times += " " + std::to_string(f.first / 400000);
    EXPECT_LE(shown.frames.front().first / 400000, 2) << "shown:" << times << "; left out " << stats.missed;
    EXPECT_GE(stats.served, 6);
    for (const auto& [time, colour] : shown.frames) {
        const uint32_t n = static_cast<uint32_t>(time / 400000);
        EXPECT_EQ(RGB(40 + (n * 53) % 160, 40 + (n * 97) % 160, 40 + (n * 29) % 160), colour) << "frame " << n;
    }
}

} // namespace
