// The markers and regions of an event's media drawn inside the event: a line with a pennant at
// each, repeated in every repetition of a looped event's media.
#include "timeline_tools_fixture.h"

#include "../media/video_fixtures.h"
#include "include/envelope.h"
#include "model/envelope_kinds.h"
#include "nklist.h"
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

// At a playback rate the media's markers and its length in timeline time are divided by the rate;
// the take's offset is timeline time. The media (4 s) hold a marker at 1 s and a region 2-3 s.
TEST_F(MarkerTicks, AtAPlaybackRateTheMarkersMoveWithTheMedia)
{
    struct tCASE {
        const char* what;
        double rate;
        bool looped;
        int64_t offset;
        std::vector<std::pair<int64_t, int32_t>> ticks;   // times from the event's start at 2 s
    } cases[] = {
        {"rate 1", 1.0, false, 0, {{1 * kSecond, 1}, {2 * kSecond, 2}, {3 * kSecond, 3}}},
        {"rate 2", 2.0, false, 0, {{kSecond / 2, 1}, {kSecond, 2}, {3 * kSecond / 2, 3}}},
        {"rate 2 looped: every 2 s", 2.0, true, 0,
         {{kSecond / 2, 1}, {kSecond, 2}, {3 * kSecond / 2, 3}, {5 * kSecond / 2, 1}, {3 * kSecond, 2},
          {7 * kSecond / 2, 3}, {9 * kSecond / 2, 1}, {5 * kSecond, 2}, {11 * kSecond / 2, 3}, {13 * kSecond / 2, 1},
          {7 * kSecond, 2}, {15 * kSecond / 2, 3}, {17 * kSecond / 2, 1}, {9 * kSecond, 2}, {19 * kSecond / 2, 3}}},
        {"rate 0.5", 0.5, false, 0, {{2 * kSecond, 1}, {4 * kSecond, 2}, {6 * kSecond, 3}}},
        // Every 8 s from 1 s before the event's start: the second repetition's marker still fits.
        {"rate 0.5 looped, 1 s in", 0.5, true, kSecond,
         {{1 * kSecond, 1}, {3 * kSecond, 2}, {5 * kSecond, 3}, {9 * kSecond, 1}}},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        event_->dRate = c.rate;
        event_->pActiveTake->nOffset = c.offset;
        Event_SetFlagBits(event_, EVF_LOOP, c.looped ? (uint32_t)EVF_LOOP : 0u);
        Paint();
        const std::vector<tMARKERTICK> ticks = Ticks();
        ASSERT_EQ(c.ticks.size(), ticks.size());
        for (size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_EQ(X(2 * kSecond + c.ticks[i].first), X(ticks[i].time)) << i;
            EXPECT_EQ(c.ticks[i].second, ticks[i].kind) << i;
        }
    }
}

// A video event whose velocity envelope warps its time: the ticks fall where the warped source
// passes the markers, found by halving; an event that does not loop shows its first pass only.
// The clip's markers are put in its media's marker list as its file would give them.
TEST_F(MarkerTicks, AVelocityEnvelopePutsTheTicksWhereTheWarpedSourcePassesThem)
{
    fixtures::AviSpec spec;
    spec.rate = 10;
    spec.frames = 40;   // 4 s
    const std::wstring path = dir_.Path(L"marked.avi");
    fixtures::WriteAvi(path, spec);
    tMEDIA* clip = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &clip, 0, nullptr));
    ASSERT_EQ(nullptr, clip->pSnapPoints);
    {
        tNKLIST* points = nullptr;
        ASSERT_TRUE(NK_SUCCEEDED(NkList_CreateExZ(&points, sizeof(tMEDIASNAPPOINT), 8, 8, 0, 0, nullptr, nullptr)));
        const tMEDIASNAPPOINT marks[] = {
            {1 * kSecond, MEDIASNAP_MARKER}, {2 * kSecond, MEDIASNAP_REGIONSTART}, {3 * kSecond, MEDIASNAP_REGIONEND}};
        ASSERT_TRUE(NK_SUCCEEDED(NkList_InsertList(points, -1, marks, 3)));
        clip->pSnapPoints = points;   // the media record frees it
    }
    tTRACK* video = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&video, project_, TRACKTYPE_VIDEO, 0, L"Picture"));
    video->nHeight = 70;
    tEVENT* e = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project_, video, 2 * kSecond, 10 * kSecond));
    tTAKE source = {};
    source.nLength = 10 * kSecond;
    ASSERT_EQ(NK_S_OK, Event_AddTake(project_, e, clip, &source, 0, 1, 1));
    Event_SetFlagBits(e, EVF_LOOP, 0);
    event_ = e;

    struct tCASE {
        const char* what;
        float velocity;   // 0: no envelope
        double rate;
        bool looped;
        int64_t offset;
        std::vector<std::pair<int64_t, int32_t>> ticks;   // times from the event's start at 2 s
    } cases[] = {
        {"no envelope", 0.0f, 1.0, false, 0, {{1 * kSecond, 1}, {2 * kSecond, 2}, {3 * kSecond, 3}}},
        {"velocity 1", 1.0f, 1.0, false, 0, {{1 * kSecond, 1}, {2 * kSecond, 2}, {3 * kSecond, 3}}},
        {"velocity 2, looped: every 2 s", 2.0f, 1.0, true, 0,
         {{kSecond / 2, 1}, {kSecond, 2}, {3 * kSecond / 2, 3}, {5 * kSecond / 2, 1}, {3 * kSecond, 2},
          {7 * kSecond / 2, 3}, {9 * kSecond / 2, 1}, {5 * kSecond, 2}, {11 * kSecond / 2, 3}, {13 * kSecond / 2, 1},
          {7 * kSecond, 2}, {15 * kSecond / 2, 3}, {17 * kSecond / 2, 1}, {9 * kSecond, 2}, {19 * kSecond / 2, 3}}},
        {"velocity 2, not looped: the first pass", 2.0f, 1.0, false, 0,
         {{kSecond / 2, 1}, {kSecond, 2}, {3 * kSecond / 2, 3}}},
        {"velocity 0.5", 0.5f, 1.0, false, 0, {{2 * kSecond, 1}, {4 * kSecond, 2}, {6 * kSecond, 3}}},
        {"velocity 1 at rate 2", 1.0f, 2.0, false, 0, {{kSecond / 2, 1}, {kSecond, 2}, {3 * kSecond / 2, 3}}},
        {"velocity 1 at rate 0.5, looped, 1 s in", 1.0f, 0.5, true, kSecond,
         {{1 * kSecond, 1}, {3 * kSecond, 2}, {5 * kSecond, 3}, {9 * kSecond, 1}}},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        {
            CProjectLock hold(project_, 1);
            tENVELOPESET* set = Event_EditEnvelopes(e);
            ASSERT_NE(nullptr, set);
            ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_RemoveKind(set, nullptr, ENVKIND_VELOCITY)));
            if (c.velocity > 0.0f) {
                tNKENVELOPE_PT point = {};
                point.fValue = c.velocity;
                tENVELOPE* velocity = nullptr;
                ASSERT_EQ(NK_S_OK, Envelope_Create(&velocity, 0.0f, 4.0f, 1.0f, ENVKIND_VELOCITY, 1, &point));
                ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_Insert(set, velocity, -1)));
            }
            e->dRate = c.rate;
            e->pActiveTake->nOffset = c.offset;
        }
        Event_SetFlagBits(e, EVF_LOOP, c.looped ? (uint32_t)EVF_LOOP : 0u);
        Paint();
        std::vector<tMARKERTICK> ticks;
        {
            CProjectLock hold(project_, 0);
            ticks = Ticks();
        }
        ASSERT_EQ(c.ticks.size(), ticks.size());
        for (size_t i = 0; i < ticks.size(); ++i) {
            // Halving ends within a pixel of time of the crossing.
            EXPECT_NEAR(X(2 * kSecond + c.ticks[i].first), X(ticks[i].time), 1) << i;
            EXPECT_EQ(c.ticks[i].second, ticks[i].kind) << i;
        }
    }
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
