// Render contexts: effective format and caches after settings changes, rebuilds on the last
// release, preview selection, and the bounded wait of a rendering thread for a valid context.
#include "model_fixture.h"

#include "model/model_hooks.h"
#include "model/video_ctx.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// One test calls the model from a second thread, so the state shared with the hooks is atomic.
std::atomic<int> g_builds{0};
std::atomic<int> g_releases{0};
std::atomic<NKRESULT> g_buildResult{NK_S_OK};

// Leaves the context untouched and returns the result the test chose, so the sizes and valid flags
// checked below are the model's own work.
NKRESULT CountBuild(tVIDEORENDERCTX*)
{
    ++g_builds;
    return g_buildResult.load();
}
void CountRelease(tVIDEORENDERCTX*)
{
    ++g_releases;
}
// Gives two outputs whatever the argument, so the project has contexts 0 and 1.
int32_t TwoOutputs(int32_t)
{
    return 2;
}

// The hooks go in before the base setup and come out after the base teardown, so they are in place
// for any context built or released during either.
class VideoCtxTest : public ModelTest {
protected:
    void SetUp() override
    {
        tMODELHOOKS hooks = {};
        hooks.pfnVideoOutputCount = TwoOutputs;
        Model_SetHooks(&hooks);
        tVIDEOCTXHOOKS ctxHooks = {CountBuild, CountRelease};
        VideoCtx_SetHooks(&ctxHooks);
        g_buildResult = NK_S_OK;
        ModelTest::SetUp();
        // Cleared after the base setup so that builds made there do not show up in a test's
        // numbers.
        g_builds = 0;
        g_releases = 0;
    }
    void TearDown() override
    {
        ModelTest::TearDown();
        VideoCtx_SetHooks(nullptr);
        Model_SetHooks(nullptr);
    }
    // Returns a reference into the live context, so a test that compares before and after has to
    // take a copy first.
    const tVIDEOCTXFORMAT& Format(int32_t i) { return Project_GetVideoCtx(project, i)->format; }
};

// Starting from 720 x 480, quality 1 halves each side and the divisors divide again: 720 / 2 / 2 =
// 180 and 480 / 2 / 2 = 120. Without preview mode neither applies. 720 / 1000 would give 0 and is
// raised to 1.
TEST_F(VideoCtxTest, EffectiveSizeFollowsQualityPreviewModeAndDivisors)
{
    struct Case {
        const char* label;
        int32_t quality, previewMode, dx, dy;
        int32_t width, height;
    } cases[] = {
        {"draft preview at half", 1, 1, 2, 2, 180, 120},
        {"preview quality at half", 2, 1, 2, 2, 360, 240},
        {"draft without preview mode", 1, 0, 2, 2, 720, 480},
        {"draft full size", 1, 1, 1, 1, 360, 240},
        {"huge divisors stay at one pixel", 2, 1, 1000, 1000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        POINT d = {c.dx, c.dy};
        ASSERT_EQ(NK_S_OK, VideoCtx_SetPreviewScale(project, 0, &d, c.quality, c.previewMode));
        EXPECT_EQ(c.width, Format(0).nEffWidth);
        EXPECT_EQ(c.height, Format(0).nEffHeight);
        const tVIDEORENDERCTX* ctx = Project_GetVideoCtx(project, 0);
        // The frame caches follow the effective size; the third has none.
        EXPECT_EQ(c.width, ctx->aCaches[0].nWidth);
        EXPECT_EQ(c.height, ctx->aCaches[3].nHeight);
        EXPECT_EQ(0, ctx->aCaches[2].nWidth);
        // The preview quality is reported while preview mode is on, otherwise the render quality.
        EXPECT_EQ(c.previewMode ? c.quality : Format(0).nRenderQuality, VideoCtx_GetQuality(project, 0, 0));
    }
}

TEST_F(VideoCtxTest, ContextsFollowProjectFormatChanges)
{
    // Starts from the current timing so that the fields not set here keep their values.
    tVIDEOFORMATDESC timing = Format(0).timing;
    timing.dFrameRate = 25.0;
    timing.dPixelAspect = 1.0;
    SIZE size = {1280, 720};
    ClearChanges();
    int builds = g_builds;
    ASSERT_EQ(NK_S_OK, VideoCtx_SetFormat(project, 0, 32, &timing, &size, 0.0));
    EXPECT_EQ(builds + 1, g_builds.load()) << "the last release rebuilds once";
    EXPECT_NE(0, OwnChanges() & PRJCHG_VIDEOCTX);
    EXPECT_EQ(32, Format(0).nPixelType);
    EXPECT_EQ(1280, Format(0).nEffWidth);
    EXPECT_EQ(720, Project_GetVideoCtx(project, 0)->aCaches[1].nHeight);
    EXPECT_DOUBLE_EQ(25.0, VideoCtx_GetFrameRate(project, 0));
    EXPECT_NEAR(16.0 / 9.0, VideoCtx_GetDisplayAspect(project, 0), 1e-9);
    SIZE got = {};
    EXPECT_DOUBLE_EQ(25.0, VideoCtx_GetFormat(project, 0, nullptr, nullptr, &got));
    EXPECT_EQ(1280, got.cx);
    // A frame rate given on its own replaces both rates.
    ASSERT_EQ(NK_S_OK, VideoCtx_SetFormat(project, 0, 0, nullptr, nullptr, 50.0));
    EXPECT_DOUBLE_EQ(50.0, Format(0).timing.dFrameRate);
    EXPECT_EQ(32, Format(0).nPixelType) << "pixel type 0 keeps the type";
    // The other context keeps its own format.
    EXPECT_EQ(g_Prefs.defVidRenderWidth, Format(1).nWidth);
}

TEST_F(VideoCtxTest, ChangesWhileOthersHoldTheContextRebuildOnceAtTheLastRelease)
{
    tVIDEORENDERCTX* outer = VideoCtx_Acquire(project, 0, 1);
    ASSERT_NE(nullptr, outer);
    int builds = g_builds;
    // This setter answers NK_S_FALSE and the colour setter below NK_S_OK, though the rebuild is
    // put off in both cases, so the result alone does not tell a caller whether a rebuild is
    // pending.
    EXPECT_EQ(NK_S_FALSE, VideoCtx_SetQuality(project, 0, 4, 1));
    tMODELCOLOR red = {0, 0, 1, 1};
    EXPECT_EQ(NK_S_OK, VideoCtx_SetColor(project, 0, VIDEOCOLOR_BACKGROUND, &red));
    EXPECT_EQ(builds, g_builds.load()) << "no rebuild while a user holds it";
    // Two settings changed while the context was held, yet this last release builds once for both.
    EXPECT_EQ(NK_S_OK, VideoCtx_Release(project, outer, 1, 1));
    EXPECT_EQ(builds + 1, g_builds.load());
    EXPECT_EQ(4, VideoCtx_GetQuality(project, 0, 1));
    tMODELCOLOR got = {};
    EXPECT_EQ(NK_S_OK, VideoCtx_GetColor(project, 0, VIDEOCOLOR_BACKGROUND, &got));
    EXPECT_FLOAT_EQ(1.0f, got.r);
    EXPECT_EQ(0, Project_GetVideoCtx(project, 0)->nUsers);
}

TEST_F(VideoCtxTest, UnknownColourKindChangesNothingButStillFlagsAndRebuilds)
{
    tVIDEOCTXFORMAT before = Format(0);
    tMODELCOLOR green = {0, 1, 0, 1};
    ClearChanges();
    int builds = g_builds;
    EXPECT_EQ(NK_S_OK, VideoCtx_SetColor(project, 0, 1, &green));
    EXPECT_NE(0, OwnChanges() & PRJCHG_VIDEOCTX);
    EXPECT_EQ(builds + 1, g_builds.load());
    // Compares four colours in one go from background on, so it depends on their lying next to
    // each other in the format.
    EXPECT_EQ(0, std::memcmp(&before.background, &Format(0).background, sizeof(tMODELCOLOR) * 4));
    tMODELCOLOR out = {};
    EXPECT_EQ(NK_S_FALSE, VideoCtx_GetColor(project, 0, 1, &out));
}

TEST_F(VideoCtxTest, ZeroFrameRateReportsAndStoresTheDefault)
{
    // Set directly in the format to get a zero rate. The getter does more than report the default:
    // it writes it back, so reading the rate can change the context.
    Project_GetVideoCtx(project, 1)->format.dEffFrameRate = 0.0;
    EXPECT_DOUBLE_EQ(g_Prefs.defaultFrameRate, VideoCtx_GetFrameRate(project, 1));
    EXPECT_DOUBLE_EQ(g_Prefs.defaultFrameRate, Format(1).dEffFrameRate);
}

// The cases share one project and run in order: the second needs context 1 selected by the first,
// and the last needs the -1 left by the one before it.
TEST_F(VideoCtxTest, PreviewSelectionClampsAndRebuilds)
{
    struct Case {
        const char* label;
        int32_t index;
        int render;
        int32_t stored;
        int builds, releases;
    } cases[] = {
        {"past the end selects the last; no context 7 to release", 7, 0, 1, 1, 0},
        {"the same again releases and rebuilds it once", 1, 0, 1, 1, 1},
        {"render always stores -1", 0, 1, -1, 0, 0},
        {"below -1 clamps to none", -5, 0, -1, 0, 0},
        {"from none nothing is released", 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int builds = g_builds, releases = g_releases;
        EXPECT_EQ(c.stored, Project_SetVideoCtxIndex(project, c.index, c.render));
        EXPECT_EQ(c.stored, Project_GetVideoCtxIndex(project, c.render));
        EXPECT_EQ(c.builds, g_builds - builds);
        EXPECT_EQ(c.releases, g_releases - releases);
    }
    EXPECT_EQ(0, Project_GetVideoCtxCount(project, 1));
    EXPECT_EQ(2, Project_GetVideoCtxCount(project, 0));
}

TEST_F(VideoCtxTest, FailedRebuildLeavesTheContextInvalidUntilTheNextSettingRecovers)
{
    g_buildResult = NK_E_OUTOFMEMORY;
    // The error of the build hook comes back through the setter, because with no other user the
    // rebuild happens within this call.
    EXPECT_EQ(NK_E_OUTOFMEMORY, VideoCtx_SetDeinterlaceMethod(project, 0, 2));
    EXPECT_EQ(0, Project_GetVideoCtx(project, 0)->bValid.load());
    EXPECT_EQ(2, VideoCtx_GetDeinterlaceMethod(project, 0)) << "the setting itself is kept";
    g_buildResult = NK_S_OK;
    EXPECT_EQ(NK_S_OK, VideoCtx_SetDeinterlaceMethod(project, 0, 1));
    EXPECT_EQ(1, Project_GetVideoCtx(project, 0)->bValid.load());
}

// The wait of a rendering thread has a time limit and reports why it gave up.
TEST_F(VideoCtxTest, WaitForAValidContextTimesOutOrFailsInsteadOfSleepingForEver)
{
    tVIDEORENDERCTX* ctx = nullptr;
    // Context 1 was never built.
    DWORD start = GetTickCount();
    EXPECT_EQ(NK_E_VIDEOCTXTIMEOUT, VideoCtx_WaitValid(project, 1, 50, &ctx));
    EXPECT_EQ(nullptr, ctx);
    // Unsigned subtraction stays right even if the tick count wraps. The bound is far above the 50
    // ms limit to allow for a slow machine.
    EXPECT_LT(GetTickCount() - start, 5000u);
    // A failed rebuild is reported once the time is up.
    g_buildResult = NK_E_OUTOFMEMORY;
    VideoCtx_SetDeinterlaceMethod(project, 0, 2);
    // With a limit of 0 the call gives up at once, and it reports the error of the failed build in
    // place of the timeout code.
    EXPECT_EQ(NK_E_OUTOFMEMORY, VideoCtx_WaitValid(project, 0, 0, &ctx));
    EXPECT_EQ(NK_E_INVALIDARG, VideoCtx_WaitValid(project, 9, 10, &ctx));

    // A waiter on another thread is woken by the rebuild that succeeds.
    g_buildResult = NK_S_OK;
    std::atomic<NKRESULT> waited{NK_E_FAIL};
    std::atomic<bool> started{false};
    // A successful wait hands over a held context, so the thread must release it. The limit of 20
    // s lets the test fail, not hang, if the wake-up never comes.
    std::thread waiter([&] {
        tVIDEORENDERCTX* got = nullptr;
        started = true;
        waited = VideoCtx_WaitValid(project, 0, 20000, &got);
        if (got)
            VideoCtx_Release(project, got, 0, 0);
    });
    while (!started)
        Sleep(1);
    // Gives the thread time to get from setting started into the wait. If the rebuild still comes
    // first, the wait finds a valid context and the test passes all the same.
    Sleep(20);
    EXPECT_EQ(NK_S_OK, VideoCtx_SetDeinterlaceMethod(project, 0, 0));
    waiter.join();
    EXPECT_EQ(NK_S_OK, waited.load());
    // A limit of 0 is enough once the context is valid. This wait takes a hold too, which the
    // release at the end gives back.
    EXPECT_EQ(NK_S_OK, VideoCtx_WaitValid(project, 0, 0, &ctx));
    ASSERT_EQ(Project_GetVideoCtx(project, 0), ctx);
    VideoCtx_Release(project, ctx, 0, 0);
}

TEST_F(VideoCtxTest, OpeningResetRebuildsOnlyThePreviewContext)
{
    Project_SetVideoCtxIndex(project, 1, 0);
    VideoCtx_Rebuild(project, nullptr, 0);
    int builds = g_builds, releases = g_releases;
    EXPECT_EQ(NK_S_OK, Project_ResetVideoBuffers(project));
    EXPECT_EQ(1, g_builds - builds);
    // Both contexts are released but just the selected one, 1, is built again, which leaves
    // context 0 invalid.
    EXPECT_EQ(2, g_releases - releases);
    EXPECT_EQ(0, Project_GetVideoCtx(project, 0)->bValid.load());
    EXPECT_EQ(1, Project_GetVideoCtx(project, 1)->bValid.load());
}

TEST_F(VideoCtxTest, FlagBitsFlagTheirOwnChangeWords)
{
    ClearChanges();
    EXPECT_EQ(NK_S_OK, VideoCtx_SetFlagBit1(project, 0, 1));
    EXPECT_EQ(1, VideoCtx_GetFlagBit1(project, 0));
    EXPECT_NE(0, OwnChanges() & PRJCHG_SOLOMUTE);
    EXPECT_EQ(NK_S_OK, VideoCtx_SetFlagBit2(project, 0, 1));
    EXPECT_EQ(1, VideoCtx_GetFlagBit2(project, 0));
    // The second bit is flagged in the global change word, while the first was flagged among the
    // project's own changes.
    EXPECT_NE(0, g_PendingChanges.load() & 0x10000);
    // Clearing the first bit must leave the second one set.
    EXPECT_EQ(NK_S_OK, VideoCtx_SetFlagBit1(project, 0, 0));
    EXPECT_EQ(0, VideoCtx_GetFlagBit1(project, 0));
    EXPECT_EQ(1, VideoCtx_GetFlagBit2(project, 0));
}

} // namespace
