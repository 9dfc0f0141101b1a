// The video engine tests' fixtures: a project with test clips at a small frame size, frames
// rendered through the engine and read back, and the pixels a source frame shows.
#pragma once

#include "../model/model_fixture.h"
#include "../media/media_fixtures.h"
#include "../media/video_fixtures.h"

#include "framework/helpers.h"
#include "model/keyframe_lanes.h"
#include "model/mask_shape.h"
#include "model/pancrop.h"
#include "model/event.h"
#include "model/segments.h"
#include "model/track_motion.h"
#include "model/model_hooks.h"
#include "model/video_fx.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "nkdib.h"
#include "nkfileio.h"
#include "nkerror.h"
#include "model/take.h"
#include "model/track_compute.h"
#include "model/video_ctx.h"
#include "video/compose.h"
#include "video/frame_cache.h"
#include "video/video_engine.h"
#include "video/motion_blur.h"
#include "video/prerender_cache.h"
#include "video/source_fetch.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/param_set.h"
#include "model/project.h"
#include "resources/command_ids.h"
#include "transport/transport.h"

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>


namespace {


// Takes a test from an empty project to checked pixels: SetUp installs the engine's hooks,
// Configure sets the format, Clip writes an AVI file and opens it, and Place lays it on a track
// and builds the segments. Show, Frame and Render then draw a project frame, copy what they need
// and give the cache entry back. Place converts frame numbers with m_rate, so the rate must be set
// before it is called. Expected pictures are float rows in blue, green, red, alpha order, made by
// SourceFrame and Mix and compared with a rendered frame by Mismatches.
constexpr int32_t kW = 128, kH = 72;

// Gives units of 100 ns, rounded to the nearest: frame 20 at 25 is 8000000, and frame 2 at 30 is
// 666667, not 666666. Adding 0.5 rounds this way for frames from 0 up, and the rate must not be 0.
[[maybe_unused]] int64_t TimeOf(int64_t frame, double rate)
{
    return static_cast<int64_t>(static_cast<double>(frame) / rate * 1e7 + 0.5);
}

// Moved on by SlowClock and not set back by the fixture, so the difference between readings
// counts, not their start.
int64_t g_FakeNow;
[[maybe_unused]] int64_t SlowClock()
{
    return g_FakeNow += 1000000;   // every reading a second later: every frame is slow
}
// Any two readings are equal, so time measured with this clock is 0 however slow the machine is.
[[maybe_unused]] int64_t StoppedClock()
{
    return 0;
}

// A derived fixture with its own SetUp and TearDown must call these first and last, as the plug-in
// tests do.
class VideoEngineTest : public ModelTest {
protected:
    void SetUp() override
    {
        tVIDEOCTXHOOKS hooks = {VideoEngine_BuildContext, VideoEngine_ReleaseContext};
        VideoCtx_SetHooks(&hooks);
        // Zeroed, so the hooks not named here are null; UsePrerenderHooks installs the fuller
        // table.
        tMODELHOOKS model = {};
        model.pfnCompositeTreeFree = CompositeTree_Free;
        model.pfnCompositeTreeRebuild = CompositeTree_RebuildProjectTree;
        Model_SetHooks(&model);
        // The hooks go in before the base sets up and come out after it has torn down, so what it
        // builds or frees meanwhile finds them in place.
        ModelTest::SetUp();
        VideoEngine_SetClock(StoppedClock);
    }
    void TearDown() override
    {
        ModelTest::TearDown();
        VideoCtx_SetHooks(nullptr);
        Model_SetHooks(nullptr);
        VideoEngine_SetClock(nullptr);
    }

    // A failed ASSERT returns from this method alone: the test body goes on, and m_rate keeps its
    // former value.
    void Configure(double rate, int32_t quality = VIDEOQUALITY_GOOD)
    {
        tVIDEOFORMATDESC timing;
        VideoFormatDesc_Init(&timing, rate, 0, 1.0);
        SIZE size = {kW, kH};
        // Frame expects 32 bits a pixel from this format. The test for colours that are not
        // numbers passes 32 where this passes 28, and asserts 128 bits.
        ASSERT_EQ(NK_S_OK, VideoCtx_SetFormat(project, 0, 28, &timing, &size, rate));
        ASSERT_TRUE(NK_SUCCEEDED(VideoCtx_SetQuality(project, 0, quality, 1)));
        ASSERT_TRUE(NK_SUCCEEDED(VideoCtx_SetQuality(project, 0, quality, 0)));
        // A grey background: no stamp where no track shows.
        const tMODELCOLOR grey = {0.5f, 0.5f, 0.5f, 1.0f};
        ASSERT_TRUE(NK_SUCCEEDED(VideoCtx_SetColor(project, 0, VIDEOCOLOR_BACKGROUND, &grey)));
        m_rate = rate;
    }

    // The clip runs at rate / scale frames a second: 25 and 1 give 25, 30000 and 1001 give about
    // 29.97.
    tMEDIA* Clip(const wchar_t* name, uint32_t rate, uint32_t scale, uint32_t frames)
    {
        fixtures::AviSpec spec;
        spec.width = kW;
        spec.height = kH;
        spec.rate = rate;
        spec.scale = scale;
        spec.frames = frames;
        const std::wstring path = dir.Path(name);
        fixtures::WriteAvi(path, spec);
        tMEDIA* media = nullptr;
        // EXPECT and not ASSERT, because the fatal form cannot be used in a method that returns a
        // value. A caller may therefore get null after a failure.
        EXPECT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &media, 0, nullptr));
        return media;
    }

    // Positions, length and offset are all counted in project frames. With a 25 fps clip in a 25
    // fps project, a first frame of 0 and an offset of 5 make project frame 3 show source frame 8.
    tEVENT* Place(tTRACK* track, tMEDIA* media, int64_t firstFrame, int64_t frames, int64_t offsetFrames = 0)
    {
        tEVENT* e = AddEventWithTake(track, media, TimeOf(firstFrame, m_rate), TimeOf(frames, m_rate),
                                     TimeOf(offsetFrames, m_rate));
        if (e) {
            EXPECT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
        }
        return e;
    }

    // Renders frame n and reads the stamped number of its top row (-1 without one); the frame is
    // given back. result: what the render answered.
    int64_t Show(int64_t n, NKRESULT* result = nullptr, uint32_t* checksum = nullptr, uint32_t* firstPixel = nullptr,
                 int allowPrerender = 0)
    {
        BITMAPINFOHEADER* dib = nullptr;
        void* bits = nullptr;
        tFRAMECACHEENTRY* entry = nullptr;
        uint32_t error = 0;
        NKRESULT hr = VideoEngine_RenderProjectFrame(project, n, 0, &dib, &bits, nullptr, &entry, &error, 0, nullptr,
                                                     0, allowPrerender, -1);
        if (result)
            *result = hr;
        // Kept apart from -1, which stands for a frame that rendered but has no stamp.
        if (hr != NK_S_OK)
            return -3;
        EXPECT_NE(nullptr, dib);
        EXPECT_NE(nullptr, entry);
        // DIB rows are padded to four bytes: 10 pixels of 24 bits take 30 bytes and are stored in
        // 32.
        const int32_t stride = ((dib->biWidth * dib->biBitCount + 31) / 32) * 4;
        const uint8_t* p = static_cast<const uint8_t*>(bits);
        // A positive biHeight means the rows are stored bottom-up, so the top row is the last in
        // memory.
        const uint8_t* top = dib->biHeight > 0 ? p + static_cast<size_t>(stride) * (dib->biHeight - 1) : p;
        const int64_t number = fixtures::ReadStamp(top, dib->biWidth, dib->biBitCount / 8);
        // Runs over the rows as they lie in memory, padding included, so equal pictures stored in
        // opposite row orders give different sums.
        if (checksum)
            *checksum = Crc32_Update(0, p, static_cast<uint32_t>(stride) * std::abs(dib->biHeight));
        // Reads the last pixel of the top row, column 127, and takes a frame kW wide with four
        // bytes a pixel for granted.
        if (firstPixel)
            *firstPixel = *reinterpret_cast<const uint32_t*>(top + 4 * (kW - 1));
        // The bits belong to the cache entry, so everything read from them has to come before
        // this.
        VideoEngine_ReleaseProjectFrame(project, 0, entry);
        return number;
    }

    // The stamped number of frame n, prerendered files allowed or not (-3 when nothing rendered).
    int64_t ShowAllowing(int64_t n, int allowPrerender)
    {
        return Show(n, nullptr, nullptr, nullptr, allowPrerender);
    }

    // The model's hooks with the prerender cache's (the project's lists emptied with it).
    static void UsePrerenderHooks()
    {
        // Model_SetHooks gets a whole table, so the two composite tree hooks are named again here
        // beside the prerender ones.
        tMODELHOOKS model = {};
        model.pfnCompositeTreeFree = CompositeTree_Free;
        model.pfnCompositeTreeRebuild = CompositeTree_RebuildProjectTree;
        model.pfnPrerenderCreateLists = PrerenderCache_CreateLists;
        model.pfnPrerenderFreeLists = PrerenderCache_FreeLists;
        model.pfnPrerenderInvalidateTrack = PrerenderCache_InvalidateTrack;
        Model_SetHooks(&model);
    }

    // The whole rendered frame n as top-down BGRA rows (empty when the render failed).
    std::vector<uint8_t> Frame(int64_t n)
    {
        BITMAPINFOHEADER* dib = nullptr;
        void* bits = nullptr;
        tFRAMECACHEENTRY* entry = nullptr;
        uint32_t error = 0;
        std::vector<uint8_t> out;
        if (VideoEngine_RenderProjectFrame(project, n, 0, &dib, &bits, nullptr, &entry, &error, 0, nullptr, 0, 0, -1) !=
            NK_S_OK)
            return out;
        EXPECT_EQ(32, dib->biBitCount);
        // At 32 bits a pixel a row already ends on a four-byte boundary, so no padding gets into
        // the copy.
        const int32_t stride = dib->biWidth * 4, h = std::abs(dib->biHeight);
        const uint8_t* p = static_cast<const uint8_t*>(bits);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = dib->biHeight > 0 ? p + static_cast<size_t>(stride) * (h - 1 - y) : p + stride * y;
            out.insert(out.end(), row, row + stride);
        }
        VideoEngine_ReleaseProjectFrame(project, 0, entry);
        return out;
    }

    // The statistics are those of the last render, so the frame is drawn first and nothing may
    // render in between.
    uint32_t KeyOf(int64_t n)
    {
        Show(n);
        tVIDEORENDERSTATS stats;
        VideoEngine_GetLastStats(&stats);
        return stats.key;
    }

    // A member, so it is destroyed after TearDown has run and the clips' directory outlasts the
    // project's teardown.
    fixtures::TempDir dir;
    double m_rate = 25.0;
};


// A frame rendered with the engine's other paths: its pixels (top-down BGRA) and flags.
struct tRENDERED {
    // Starts as a failure. When a render fails, Render sets just this and stats; the pixels stay
    // empty.
    NKRESULT hr = NK_E_FAIL;
    std::vector<uint8_t> pixels;
    uint32_t flags = 0;
    int32_t bits = 0;
    tVIDEORENDERSTATS stats = {};
};

class VideoEnginePathsTest : public VideoEngineTest {
protected:
    tRENDERED Render(int64_t n, int32_t aux = -1, uint32_t flags = 0, void* passThrough = nullptr)
    {
        tRENDERED r;
        BITMAPINFOHEADER* dib = nullptr;
        void* bits = nullptr;
        tFRAMECACHEENTRY* entry = nullptr;
        r.hr = VideoEngine_RenderProjectFrame(project, n, 0, &dib, &bits, nullptr, &entry, nullptr, flags, passThrough,
                                              0, 0, aux);
        // Read before the failure check, so a test can look at the statistics of a frame that did
        // not render.
        VideoEngine_GetLastStats(&r.stats);
        if (r.hr != NK_S_OK)
            return r;
        r.flags = entry->flags;
        r.bits = dib->biBitCount;
        const int32_t bpp = dib->biBitCount / 8, h = std::abs(dib->biHeight);
        const int32_t stride = ((dib->biWidth * dib->biBitCount + 31) / 32) * 4;
        const uint8_t* p = static_cast<const uint8_t*>(bits);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = dib->biHeight > 0 ? p + static_cast<size_t>(stride) * (h - 1 - y) : p + stride * y;
            // Copies the visible bytes of a row and not its stride, so the size is width * height
            // * bytes a pixel: 128 * 72 * 4 = 36864 at 32 bits.
            r.pixels.insert(r.pixels.end(), row, row + dib->biWidth * bpp);
        }
        VideoEngine_ReleaseProjectFrame(project, 0, entry);
        return r;
    }
    void SetOutputParam(int32_t type, float value)
    {
        Project_GetParamSet(project)->SetValue(type, 0, 0, value);
    }
    // Counts the bytes of a and b further apart than one code value.
    static int Mismatches(const std::vector<uint8_t>& got, const std::vector<float>& want)
    {
        // The limit of 1.01 allows one code value and a little float error: for 127.5 both 127 and
        // 128 pass. wrong goes up for each mismatch, but just the first three are printed.
        int wrong = 0;
        for (size_t i = 0; i < got.size() && i < want.size(); ++i)
            if (std::fabs(want[i] - got[i]) > 1.01f && wrong++ < 3)
                ADD_FAILURE() << "byte " << i << ": " << int(got[i]) << ", want " << want[i];
        // The loop compares the part both have in common, so a difference in length adds 1000;
        // otherwise an empty picture would count as a match.
        return wrong + (got.size() == want.size() ? 0 : 1000);
    }
};

// The source frame k of the test clips as the engine draws it: opaque blue, green, red.
[[maybe_unused]] std::vector<float> SourceFrame(uint32_t k)
{
    const fixtures::Frame f = fixtures::NumberedFrame(kW, kH, k);
    std::vector<float> out;
    // Blue is the low byte: 0x00102030 gives 48, 32, 16 and then 255 for alpha.
    for (uint32_t p : f.pixels)
        for (float v : {float(p & 0xFF), float((p >> 8) & 0xFF), float((p >> 16) & 0xFF), 255.0f})
            out.push_back(v);
    return out;
}

// Alpha is weighted like the colours, so opaque frames stay opaque when the weights add up to 1.
// Sums stop at 255: 200 and 100 with weights of 1 give 255. b must be at least as long as a.
[[maybe_unused]] std::vector<float> Mix(const std::vector<float>& a, float wa, const std::vector<float>& b, float wb)
{
    std::vector<float> out(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        out[i] = std::min(255.0f, wa * a[i] + wb * b[i]);
    return out;
}

} // namespace
