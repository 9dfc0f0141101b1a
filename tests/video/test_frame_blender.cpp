// The frame-blend resampler: which source frames a time needs, their weights and the blend.
#include "video/frame_blender.h"
#include "video/video_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int64_t> Needed(tFRAMEBLENDER* b, int64_t time)
{
    int64_t list[FRAMEBLEND_BUFFERS];
    int32_t n = 0;
    EXPECT_EQ(NK_S_OK, FrameBlender_ListNeeded(b, time, list, &n));
    return std::vector<int64_t>(list, list + n);
}

struct Solid {
    std::vector<uint8_t> bytes;
    tPIXVIEW view;
    Solid(int32_t w, int32_t h, uint8_t value) : bytes(size_t(w) * h * 4, value)
    {
        view = tPIXVIEW{bytes.data(), w * 4, w, h, 28, nullptr};
    }
};

TEST(FrameBlender, TheWindowListsTheSourceFramesAroundTheTime)
{
    tFRAMEBLENDER b;
    ASSERT_EQ(NK_S_OK, FrameBlender_Init(&b, 0.0, 2, 60.0, 0, SIZE{4, 2}, 28));
    EXPECT_EQ(0, b.count) << "no window, no buffers";
    // A thirtieth of a second at 60 fps: four buffers, four frames around the time.
    ASSERT_EQ(NK_S_OK, FrameBlender_Configure(&b, 1.0 / 30, 60.0, 0, SIZE{4, 2}, 0, 0));
    EXPECT_EQ(4, b.count);
    const int64_t t = 10000000;   // source frame 60
    EXPECT_EQ((std::vector<int64_t>{59, 60, 61, 62}), Needed(&b, t));
    // Trailing: frames ending at the time.
    b.blurType = 5;
    EXPECT_EQ((std::vector<int64_t>{58, 59, 60, 61}), Needed(&b, t));
    // Before the media's start: from frame 0.
    b.blurType = 2;
    EXPECT_EQ((std::vector<int64_t>{0, 1, 2}), Needed(&b, 0));
    // Frames held are not asked for again; those outside the window are let go.
    Solid f(4, 2, 10);
    ASSERT_EQ(NK_S_OK, FrameBlender_Store(&b, &f.view, 60));
    EXPECT_EQ((std::vector<int64_t>{59, 61, 62}), Needed(&b, t));
    EXPECT_EQ((std::vector<int64_t>{69, 70, 71, 72}), Needed(&b, t + 10 * 10000000 / 60 + 1));
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(NK_S_OK, FrameBlender_Store(&b, &f.view, 69 + i));
    EXPECT_EQ(NK_E_UNEXPECTED, FrameBlender_Store(&b, &f.view, 99)) << "no free buffer";
    FrameBlender_Free(&b);
}

TEST(FrameBlender, TheBlendWeighsEachFrameByItsShareOfTheWindow)
{
    tFRAMEBLENDER b;
    ASSERT_EQ(NK_S_OK, FrameBlender_Init(&b, 0.0, 2, 50.0, 0, SIZE{4, 2}, 28));
    // 50 fps shown at 25: the window centred on frame 10 covers frames 9 and 10 half each.
    ASSERT_EQ(NK_S_OK, FrameBlender_Configure(&b, 1.0 / 25, 50.0, 0, SIZE{4, 2}, 0, 0));
    const int64_t t = 2000000;
    Solid frames[] = {Solid(4, 2, 20), Solid(4, 2, 100), Solid(4, 2, 200), Solid(4, 2, 250)};
    const std::vector<int64_t> need = Needed(&b, t);
    ASSERT_EQ((std::vector<int64_t>{9, 10, 11, 12}), need);
    for (size_t i = 0; i < need.size(); ++i)
        ASSERT_EQ(NK_S_OK, FrameBlender_Store(&b, &frames[i].view, need[i]));
    Solid out(4, 2, 0);
    ASSERT_EQ(NK_S_OK, FrameBlender_Blend(&b, &out.view, t));
    EXPECT_EQ(60, out.bytes[0]);
    EXPECT_EQ(60, out.bytes.back());
    Solid wrong(3, 2, 0);
    EXPECT_EQ(NK_E_UNEXPECTED, FrameBlender_Blend(&b, &wrong.view, t));
    FrameBlender_Free(&b);

    // Float frames.
    ASSERT_EQ(NK_S_OK, FrameBlender_Init(&b, 0.0, 2, 50.0, 0, SIZE{2, 1}, 32));
    ASSERT_EQ(NK_S_OK, FrameBlender_Configure(&b, 1.0 / 25, 50.0, 0, SIZE{2, 1}, 0, 0));
    std::vector<float> fa(8, 0.2f), fb(8, 0.6f), fo(8, 0.0f);
    tPIXVIEW va{reinterpret_cast<uint8_t*>(fa.data()), 32, 2, 1, 32, nullptr};
    tPIXVIEW vb{reinterpret_cast<uint8_t*>(fb.data()), 32, 2, 1, 32, nullptr};
    tPIXVIEW vo{reinterpret_cast<uint8_t*>(fo.data()), 32, 2, 1, 32, nullptr};
    Needed(&b, t);
    ASSERT_EQ(NK_S_OK, FrameBlender_Store(&b, &va, 9));
    ASSERT_EQ(NK_S_OK, FrameBlender_Store(&b, &vb, 10));
    ASSERT_EQ(NK_S_OK, FrameBlender_Blend(&b, &vo, t));
    EXPECT_NEAR(0.4f, fo[0], 1e-6);
    EXPECT_NEAR(0.4f, fo[7], 1e-6);
    FrameBlender_Free(&b);
}

TEST(FrameBlender, AWindowWithoutWeightShowsTheFrameAtTheTime)
{
    tFRAMEBLENDER b;
    ASSERT_EQ(NK_S_OK, FrameBlender_Init(&b, 0.0, 2, 50.0, 0, SIZE{2, 2}, 28));
    ASSERT_EQ(NK_S_OK, FrameBlender_Configure(&b, 1e-9, 50.0, 0, SIZE{2, 2}, 0, 0));
    const int64_t t = 2000000;   // frame 10
    Solid a(2, 2, 30), c(2, 2, 90), out(2, 2, 0);
    Needed(&b, t);
    ASSERT_EQ(NK_S_OK, FrameBlender_Store(&b, &a.view, 10));
    ASSERT_EQ(NK_S_OK, FrameBlender_Store(&b, &c.view, 11));
    ASSERT_EQ(NK_S_OK, FrameBlender_Blend(&b, &out.view, t));
    EXPECT_EQ(30, out.bytes[0]);
    FrameBlender_Free(&b);
}

TEST(FrameBlender, AFramePartlyOutsideTheWindowGivesOnlyItsInsideField)
{
    tFRAMEBLENDER b;
    ASSERT_EQ(NK_S_OK, FrameBlender_Init(&b, 0.0, 2, 50.0, 1, SIZE{1, 4}, 28));
    // A window of 1.5 frames: the last frame lies half inside.
    ASSERT_EQ(NK_S_OK, FrameBlender_Configure(&b, 0.03, 50.0, 1, SIZE{1, 4}, 0, 0));
    const int64_t t = 2000000 + 50000;
    std::vector<int64_t> need = Needed(&b, t);
    ASSERT_FALSE(need.empty());
    std::vector<Solid> frames;
    frames.reserve(need.size());
    for (size_t i = 0; i < need.size(); ++i) {
        frames.emplace_back(1, 4, 0);
        // Upper field rows 0 and 2 at 200, lower rows 1 and 3 at 0.
        for (int y : {0, 2})
            for (int c = 0; c < 4; ++c)
                frames.back().bytes[y * 4 + c] = 200;
        ASSERT_EQ(NK_S_OK, FrameBlender_Store(&b, &frames.back().view, need[i]));
    }
    Solid out(1, 4, 0);
    ASSERT_EQ(NK_S_OK, FrameBlender_Blend(&b, &out.view, t));
    // Frame 9 lies half before the window: only its lower field counts, its upper rows rebuilt
    // from the lower ones (0); frame 10 counts whole. Weights 1/3 and 2/3.
    EXPECT_NEAR(167, out.bytes[0], 1);
    EXPECT_EQ(0, out.bytes[4]);
    EXPECT_NEAR(133, out.bytes[8], 1);
    FrameBlender_Free(&b);
}

} // namespace
