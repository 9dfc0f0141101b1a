// The markers and regions of an event's media drawn inside the event: a line with a pennant at
// each, repeated in every repetition of a looped event's media.
#include "timeline_tools_fixture.h"

#include "nkui.h"

namespace {

class MarkerTicks : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        // 4 s of media: a marker at 1 s and one a sample later, a region from 2 s to 3 s.
        fixtures::WavSpec wave;
        wave.channels = 1;
        wave.rate = 8000;
        wave.frames = 8000 * 4;
        wave.cues = {{8000, 0, "Hit"}, {8001, 0, ""}, {16000, 8000, "Chorus"}};
        cued_ = dir_.Path(L"cued.wav");
        fixtures::WriteWav(cued_, wave);
        ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, cued_.c_str(), &marked_, 0, nullptr)));
        track_ = AddTrack(L"Marked");
        track_->nHeight = 60;
        tEVENT* e = nullptr;
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project_, track_, 2 * kSecond, 10 * kSecond));
        tTAKE source = {};
        source.nLength = 10 * kSecond;
        ASSERT_EQ(NK_S_OK, Event_AddTake(project_, e, marked_, &source, 0, 1, 1));
        Event_SetFlagBits(e, EVF_LOOP, 0);
        event_ = e;
        g_Prefs.showMediaMarkers = 1;
        g_Prefs.enableSnapping = 1;
        g_Prefs.snapToMarkers = 1;
        Paint();
    }
    void Paint()
    {
        Flush();
        TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
        UpdateWindow(View()->hwnd);
    }
    const tTVDISPLAYITEM* ItemOf(tEVENT* e)
    {
        const tTVDISPLAYLIST* list = View()->displayList;
        for (int i = 0; list && i < list->count; ++i)
            if (list->items[i].object == e && !(list->items[i].flags & (TVDI_TRACK | TVDI_TRANSITION)))
                return &list->items[i];
        return nullptr;
    }
    std::vector<tMARKERTICK> Ticks()
    {
        std::vector<tMARKERTICK> ticks;
        const tTVDISPLAYITEM* item = ItemOf(event_);
        EXPECT_NE(nullptr, item);
        RECT clip;
        GetClientRect(View()->hwnd, &clip);
        if (item)
            TrackView_FindMediaMarkers(View(), &clip, item, &ticks);
        return ticks;
    }
    COLORREF PixelAt(int x, int y)
    {
        HDC dc = GetDC(View()->hwnd);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(View()->hwnd, dc);
        return c;
    }
    std::wstring cued_;
    tMEDIA* marked_ = nullptr;
    tTRACK* track_ = nullptr;
    tEVENT* event_ = nullptr;
};

// Media times land at the event's start less the take's offset; the marker a sample after the
// first shares its pixel column and gives no second tick; the media ends at 6 s.
TEST_F(MarkerTicks, AnEventShowsItsMediasMarkersOnceAndALoopedOneInEveryRepetition)
{
    struct tCASE {
        bool looped;
        std::vector<std::pair<int64_t, int32_t>> ticks;
    } cases[] = {
        {false, {{3 * kSecond, 1}, {4 * kSecond, 2}, {5 * kSecond, 3}}},
        {true,
         {{3 * kSecond, 1}, {4 * kSecond, 2}, {5 * kSecond, 3}, {7 * kSecond, 1}, {8 * kSecond, 2}, {9 * kSecond, 3},
          {11 * kSecond, 1}}},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.looped ? "looped" : "not looped");
        Event_SetFlagBits(event_, EVF_LOOP, c.looped ? (uint32_t)EVF_LOOP : 0u);
        Paint();
        const std::vector<tMARKERTICK> ticks = Ticks();
        ASSERT_EQ(c.ticks.size(), ticks.size());
        for (size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_EQ(X(c.ticks[i].first), X(ticks[i].time)) << i;
            EXPECT_EQ(c.ticks[i].second, ticks[i].kind) << i;
        }
    }
    // A take starting 1.5 s into the media skips the first marker.
    event_->pActiveTake->nOffset = kSecond + kSecond / 2;
    Event_SetFlagBits(event_, EVF_LOOP, 0);
    Paint();
    const std::vector<tMARKERTICK> ticks = Ticks();
    ASSERT_EQ(2u, ticks.size());
    EXPECT_EQ(X(2 * kSecond + kSecond / 2), X(ticks[0].time));
}

// A solid line down the event with a pennant at its top pointing into the region; lighter on a
// selected event; nothing without "Show Media Markers".
TEST_F(MarkerTicks, TicksAreLinesWithPennantsPointingIntoTheRegion)
{
    const RECT d = Event_GetViewDisplay(event_)->rect;
    const COLORREF marker = NkGetUIColor(130), region = NkGetUIColor(131);
    ASSERT_NE(marker, region);
    const int x = X(3 * kSecond), end = X(5 * kSecond), start = X(4 * kSecond);
    const struct {
        const char* what;
        int x, y;
        COLORREF colour;
        bool on;
    } pixels[] = {
        {"the marker's line", x, d.top + 20, marker, true},
        {"its line's foot", x, d.bottom - 2, marker, true},
        {"the pennant's outer column", x + 2, d.top + 4, marker, true},
        {"below the pennant", x + 2, d.top + 6, marker, false},
        {"nothing to the left", x - 1, d.top + 3, marker, false},
        {"the region start's pennant", start + 1, d.top + 5, region, true},
        {"the region end's pennant, leftward", end - 2, d.top + 4, region, true},
        {"not right of the region's end", end + 1, d.top + 3, region, false},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(p.on, PixelAt(p.x, p.y) == p.colour) << p.what;
    event_->dwFlags |= EVF_SELECTED;
    Paint();
    const COLORREF light = RGB((GetRValue(marker) + 255) / 2, (GetGValue(marker) + 255) / 2, (GetBValue(marker) + 255) / 2);
    EXPECT_EQ(light, PixelAt(x, d.top + 20)) << "selected";
    event_->dwFlags &= ~EVF_SELECTED;
    g_Prefs.showMediaMarkers = 0;
    Paint();
    EXPECT_NE(marker, PixelAt(x, d.top + 20));
}

} // namespace
