// Selective prerender: the stretches that cannot play from their sources are rendered into the
// prerender folder, registered with the project and shown by the engine in their place.
#include "render/render_fixture.h"

#include <gtest/gtest.h>

#include <wchar.h>

#include "include/track.h"
#include "media/media.h"
#include "model/event.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "render/device_render.h"
#include "render/render.h"
#include "render/render_request.h"
#include "video/prerender_cache.h"
#include "video/video_engine.h"

namespace {

using fixtures::RenderProject;

int64_t T(int64_t frame)
{
    return frame * 400000;   // 25 frames a second
}

// The RGB bytes of frame n as the engine renders it (prerendered files allowed or not).
std::vector<uint8_t> Rgb(tPROJECT* project, int64_t n, int allowPrerender)
{
    BITMAPINFOHEADER* dib = nullptr;
    void* bits = nullptr;
    tFRAMECACHEENTRY* entry = nullptr;
    std::vector<uint8_t> out;
    if (VideoEngine_RenderProjectFrame(project, n, 0, &dib, &bits, nullptr, &entry, nullptr, 0, nullptr, 0,
                                       allowPrerender, -1) != NK_S_OK)
        return out;
    const int32_t bpp = dib->biBitCount / 8, h = std::abs(dib->biHeight);
    const int32_t stride = ((dib->biWidth * dib->biBitCount + 31) / 32) * 4;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < dib->biWidth; ++x) {
            const uint8_t* p = static_cast<const uint8_t*>(bits) + static_cast<size_t>(stride) * y + x * bpp;
            out.insert(out.end(), p, p + 3);
        }
    VideoEngine_ReleaseProjectFrame(project, 0, entry);
    return out;
}

// The job the command queues after its dialog, with the type and template the dialog would give.
NKRESULT Prerender(tPROJECT* project)
{
    tRENDERREQUEST request = {};
    wchar_t probe[MAX_PATH] = L"prerender.avi";
    const NKRESULT hr = RenderRequest_BuildForTemplate(&request, project, probe, L"avi",
                                                       L"Project Video, Uncompressed, No Audio", 0, 0);
    if (NK_FAILED(hr))
        return hr;
    request.bRange = 1;
    return DeviceRender_PrerenderRange(project, &request, L"avi;Project Video, Uncompressed, No Audio");
}

TEST(SelectivePrerender, RendersWhatCannotPlayFromItsSourcesAndTheEngineShowsIt)
{
    RenderProject rp(true);
    ASSERT_NE(nullptr, rp.project);
    tPROJECT* project = rp.project;
    wcsncpy(Project_GetPrerenderFolder(project), rp.dir.Root().c_str(), 259);
    // Frames 10 to 19: a second clip at half level over the first.
    tTRACK* over = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&over, project, TRACKTYPE_VIDEO, 0, L"Over"));
    tMEDIA* media = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, rp.avi.c_str(), &media, 0, nullptr));
    tEVENT* e = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project, over, T(10), T(10)));
    tTAKE take{};
    take.nLength = T(10);
    take.nOffset = T(3);
    Event_AddTake(project, e, media, &take, 0, 1, 1);
    e->dwFlags &= ~EVF_LOOP;
    Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = 0;
    over->block.video.composite.fLevel = 0.5f;
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(over, 1));
    for (int64_t n : {5, 12, 22})
        EXPECT_EQ(n == 12 ? 1 : 0, VideoEngine_FrameNeedsRender(project, n, 0)) << n;
    const std::vector<uint8_t> composed = Rgb(project, 12, 0);
    ASSERT_FALSE(composed.empty());

    ASSERT_EQ(NK_S_OK, Prerender(project));
    tPRERENDERFILE* entry = PrerenderCache_Lookup(project, T(12));
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(entry, PrerenderCache_Lookup(project, T(10)));
    EXPECT_EQ(entry, PrerenderCache_Lookup(project, T(19)));
    EXPECT_EQ(nullptr, PrerenderCache_Lookup(project, T(9)));
    EXPECT_EQ(nullptr, PrerenderCache_Lookup(project, T(20)));
    const std::wstring file = rp.dir.Path(L"Prerendered Video File 0000.avi");
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(file.c_str()));
    // The file stands in for the stretch: the same picture, read from one source.
    EXPECT_EQ(0, VideoEngine_FrameNeedsRender(project, 12, 0));
    EXPECT_EQ(composed, Rgb(project, 12, 1));
    // Everything plays from a source now: a second run has nothing to do.
    EXPECT_EQ(static_cast<NKRESULT>(0x4E001), Prerender(project));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(rp.dir.Path(L"Prerendered Video File 0001.avi").c_str()));
}

TEST(SelectivePrerender, LongRunsAreCutIntoPieces)
{
    struct {
        int64_t frames;
        uint32_t maxRun;
        std::vector<int64_t> want;
    } cases[] = {
        {605, 300, {300, 305}},   // a remainder under ten joins the last piece
        {650, 300, {300, 300, 50}},
        {300, 300, {300}},
        {250, 300, {250}},
        {900, 0, {900}},          // no limit
    };
    for (const auto& c : cases) {
        std::vector<tPRERENDERSECTION> s = {{T(7), T(c.frames)}};
        DeviceRender_SplitSections(&s, 25.0, c.maxRun);
        std::vector<int64_t> got;
        int64_t at = T(7);
        for (const tPRERENDERSECTION& p : s) {
            EXPECT_EQ(at, p.start) << c.frames;
            at += p.length;
            got.push_back(p.length / 400000);
        }
        EXPECT_EQ(c.want, got) << c.frames;
    }
}

TEST(SelectivePrerender, NumberedNamesSkipTakenFiles)
{
    fixtures::TempDir dir;
    const std::wstring taken = dir.Path(L"Base 0000.avi");
    HANDLE h = CreateFileW(taken.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
    wchar_t path[MAX_PATH];
    int32_t counter = 0;
    ASSERT_EQ(NK_S_OK, Render_MakeNumberedTempName(path, dir.Root().c_str(), L"Base ", L"avi", &counter));
    EXPECT_EQ(dir.Path(L"Base 0001.avi"), path);
    EXPECT_EQ(2, counter);
    counter = 10000;
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E002),
              Render_MakeNumberedTempName(path, dir.Root().c_str(), L"Base ", L"avi", &counter));
}

} // namespace
