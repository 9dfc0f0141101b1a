// The preview renderer driven by the video engine for real: the frame at a time of a project is
// what a visible window shows. With TOVIN_PREVIEW_HOLD_MS set the window stays up that long
// afterwards (for a screenshot of the display).
#include "../model/model_fixture.h"
#include "../media/media_fixtures.h"
#include "../media/video_fixtures.h"

#include "model/app_state.h"
#include "model/track_compute.h"
#include "model/video_ctx.h"
#include "preview/preview_renderer.h"
#include "video/video_engine.h"

#include <cstdlib>
#include <string>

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
    fixtures::TempDir dir;
};

TEST_F(PreviewEngineTest, TheWindowShowsTheProjectFrameAtTheTimeAsked)
{
    tVIDEOFORMATDESC timing;
    VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
    SIZE size = {kW, kH};
    ASSERT_EQ(NK_S_OK, VideoCtx_SetFormat(project, 0, 28, &timing, &size, 25.0));
    fixtures::AviSpec spec;
    spec.width = kW;
    spec.height = kH;
    spec.frames = 20;
    const std::wstring path = dir.Path(L"clip.avi");
    fixtures::WriteAvi(path, spec);
    tMEDIA* media = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &media, 0, nullptr));
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    ASSERT_NE(nullptr, AddEventWithTake(track, media, 0, 8000000, 0));
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));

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

} // namespace
