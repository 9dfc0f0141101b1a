// Video events on the main timeline show thumbnails of their frames: each event's strip asks the
// background frame cache for its frames, the worker renders them, the arrival repaints the row and
// the pictures appear. With TOVIN_THUMBS_SHOT naming a path, a picture of the view is written there.
#include "timeline_tools_fixture.h"
#include "view_picture.h"

#include "../media/video_fixtures.h"
#include "resources/command_ids.h"
#include "video/video_cache.h"
#include "video/video_engine.h"

namespace {

using frametest::ViewPicture;

// Every test starts with one video event, from 1 s to 9 s, on a 70 pixel high track, showing a 128
// by 72 clip generated on the spot. A test sets the visible range, paints to make the view ask for
// frames, then pumps messages until the cache's counters for that event move.
class Thumbnails : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        ASSERT_EQ(NK_S_OK, VideoCache_Startup());
        fixtures::AviSpec spec;
        spec.width = 128;
        spec.height = 72;
        spec.frames = 250;
        const std::wstring path = dir_.Path(L"clip.avi");
        fixtures::WriteAvi(path, spec);
        ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &clip_, 0, nullptr));
        ASSERT_EQ(NK_S_OK, Track_Create(&video_, project_, TRACKTYPE_VIDEO, 0, L"Picture"));
        video_->nHeight = 70;
        event_ = AddClip(kSecond, 8 * kSecond);
        Project_UpdateLength(project_, 1, 0);
        Flush();
    }
    void TearDown() override
    {
        // The base goes down while the cache is still running, so whatever it releases can still
        // reach its cache client. Swapping the two calls would take that away.
        TimelineTools::TearDown();
        VideoCache_Shutdown();
    }
    tEVENT* AddClip(int64_t start, int64_t length)
    {
        tEVENT* e = nullptr;
        // Checks here are EXPECT because a gtest ASSERT returns without a value and cannot be used
        // in a function that returns the event.
        EXPECT_EQ(NK_S_OK, Event_CreateEmpty(&e, project_, video_, start, length));
        tTAKE source{};
        source.nLength = length;
        EXPECT_EQ(NK_S_OK, Event_AddTake(project_, e, clip_, &source, 0, 1, 1));
        EXPECT_EQ(NK_S_OK, Track_BuildSegments(video_, 1));
        return e;
    }
    void Paint()
    {
        // UpdateWindow sends WM_PAINT only when something is invalid, and sends it directly. Once
        // this returns the paint has run, so a test may look at the event's client at once.
        TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
        UpdateWindow(View()->hwnd);
    }
    tVIDEOCACHESTATS Stats(tEVENT* e)
    {
        tVIDEOCACHESTATS s = {};
        VideoCache_GetClientStats(ThumbCache_GetClient(e), &s);
        return s;
    }
    // The pixels of the event's body that are neither its white fill nor the row's colours.
    int PicturePixels(const ViewPicture& picture, tEVENT* e)
    {
        const tTVEVENTDISPLAY* d = Event_GetViewDisplay(e);
        int count = 0;
        // Staying 4 pixels inside the body keeps its edges out of the count. Stepping by 2 both
        // ways samples a quarter of the pixels, so a count of 200 stands for about 800.
        for (int y = d->rect.top + 4; y < d->rect.bottom - 4; y += 2)
            for (int x = d->rect.left + 4; x < d->rect.right - 4; x += 2) {
                const COLORREF c = picture.At(x, y);
                if (c != RGB(255, 255, 255) && c != RGB(0, 0, 0))
                    ++count;
            }
        return count;
    }

    tMEDIA* clip_ = nullptr;
    tTRACK* video_ = nullptr;
    tEVENT* event_ = nullptr;
};

TEST_F(Thumbnails, SlotsAndCacheFramesFollowTheRowHeightAndThePictureAspect)
{
    SIZE slot, frame;
    ThumbCache_ComputeSize(66, 128, 72, &slot, &frame);
    EXPECT_EQ(60, slot.cy);
    // Adding 36, half of 72, rounds to the nearest pixel: 7716 / 72 gives 107, where 60 * 128 / 72
    // is 106.67.
    EXPECT_EQ((60 * 128 + 36) / 72, slot.cx);
    EXPECT_EQ(60, frame.cy) << "not taller than the source";
    ThumbCache_ComputeSize(200, 128, 72, &slot, &frame);
    EXPECT_EQ(194, slot.cy);
    EXPECT_EQ(72, frame.cy) << "the cache renders no taller than the source frame";
    EXPECT_EQ(128, frame.cx);
    ThumbCache_ComputeSize(6, 128, 72, &slot, &frame);
    EXPECT_EQ(1, slot.cx) << "a row too low for pictures";
    EXPECT_EQ(1, frame.cy);
}

TEST_F(Thumbnails, FramesAreRequestedThroughTheCacheAndDrawnWhenTheyArrive)
{
    TrackView_SetVisibleRange(View(), 0, 10 * kSecond, 0);
    Flush();
    Paint();
    ASSERT_NE(nullptr, ThumbCache_GetClient(event_)) << "the first paint gives the event its client";
    // The worker renders what the paint asked for; its arrival command repaints the row.
    const int slots = (int)((Event_GetViewDisplay(event_)->width - 4) / (Event_GetViewDisplay(event_)->height - 6 + 2));
    ASSERT_GE(slots, 3);
    ASSERT_TRUE(PumpUntil([&] { return Stats(event_).cached >= 3; })) << Stats(event_).cached;
    EXPECT_LE(Stats(event_).cached, (int)g_Prefs.defaultCachedThumbnailsPerEvent);
    SIZE size = {};
    VideoCache_GetClientFrameSize(ThumbCache_GetClient(event_), &size);
    const tTVEVENTDISPLAY* d = Event_GetViewDisplay(event_);
    // The frame is as high as the picture area, the row less 6 pixels, until that passes the
    // source's 72 lines.
    EXPECT_EQ(d->height - 6 < 72 ? d->height - 6 : 72, size.cy);
    ViewPicture picture(View());
    // Each poll paints again, because the first pictures taken may predate the frames' arrival.
    ASSERT_TRUE(PumpUntil([&] {
        picture.Paint();
        return PicturePixels(picture, event_) > 200;
    }));
    picture.Shot("TOVIN_THUMBS_SHOT");
    EXPECT_TRUE(View()->viewFlags & TVF_SPACEDTHUMBS) << "zoomed out: spaced thumbnails";
}

TEST_F(Thumbnails, ZoomedInEveryFrameHasItsSlot)
{
    // 40 ms a frame, about 25 ms a slot: one thumbnail per frame.
    TrackView_SetVisibleRange(View(), kSecond, kSecond / 3, 0);
    Flush();
    Paint();
    ASSERT_NE(nullptr, ThumbCache_GetClient(event_));
    EXPECT_FALSE(View()->viewFlags & TVF_SPACEDTHUMBS);
    ASSERT_TRUE(PumpUntil([&] { return Stats(event_).rendered >= 3; }));
}

TEST_F(Thumbnails, AnArrivalForAnEventDeletedMeanwhileRepaintsNothing)
{
    Paint();
    // The id is read now because event_ must not be followed once the track's events are deleted.
    // The arrival command carries this id, not a pointer.
    const uint32_t id = (uint32_t)event_->nId;
    ASSERT_EQ(NK_S_OK, Track_DeleteAllEvents(project_, video_));
    Flush();
    // Deleting has itself invalidated parts of the view. Emptying the update region first means
    // that anything found in it afterwards comes from the command, which SendMessageW handles
    // before returning.
    ValidateRect(View()->hwnd, nullptr);
    SendMessageW(View()->hwnd, WM_COMMAND, ID_ASYNCVIDEO_UPDATE, (LPARAM)id);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(View()->hwnd, &update, FALSE));
}

TEST_F(Thumbnails, ChangingTheEventFlushesItsFrames)
{
    Paint();
    ASSERT_TRUE(PumpUntil([&] { return Stats(event_).cached >= 1; }));
    const int64_t before = Stats(event_).rendered;
    ++event_->nChangeCount;
    // Raising the count is a plain field write that triggers nothing by itself, so a paint has to
    // follow for the change to be noticed.
    Paint();
    ASSERT_TRUE(PumpUntil([&] { return Stats(event_).rendered > before; })) << "rendered again after the change";
}

} // namespace
