// Snapping and frame quantize of times placed on the timeline.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "../media/media_fixtures.h"
#include "editing/snap.h"
#include "include/envelope.h"
#include "include/media.h"
#include "media/media.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "timeline/displaylist.h"
#include "include/segment.h"
#include "event.h"
#include "nklist.h"
#include "include/prefs.h"
#include "timeline/trackview.h"
#include "track.h"

namespace {

// A view at 1,000 units a pixel (tolerance 7,000 with the default 7 pixels), a track of events.
struct SnapFixture {
    tTRACKVIEW view;
    // The fixture owns everything the view and track borrow: the track and view keep raw pointers
    // into the members below, so a fixture has to stay where it was built and outlive the calls
    // made on it.
    std::unique_ptr<tTRACK> track{new tTRACK()};
    std::vector<std::unique_ptr<tEVENT>> events;
    // The array behind list.pItems. The events themselves sit in their own allocations, so
    // pointers returned by AddEvent stay valid when either vector grows.
    std::vector<tEVENT*> eventPointers;
    tNKLIST list{};
    std::vector<int64_t> markers;

    // Preferences are a global, so they go back to the defaults before anything else; a setting
    // changed by an earlier case can't reach this one.
    SnapFixture()
    {
        g_Prefs = g_DefaultPrefs;
        TrackView_Init(&view, nullptr);
        tTVPANE* area = view.panes[TVP_TRACKAREA];
        area->rect = RECT{0, 0, 1000, 100};
        view.timeWidth = 1000;
        TrackView_SetTimeExtent(&view, 100000000000LL);
        // 1000000 units over the 1000 pixels set above give 1,000 units a pixel, and 7 pixels of
        // that give the tolerance of 7000 which the expected values rely on.
        TrackView_SetVisibleRange(&view, 0, 1000000, TVR_SYSTEM);
        // Cases about other candidates move the cursor to 5000000 when it could come within reach
        // of the times they test.
        view.cursor = 500000;
        // Frame quantize off unless a case turns it on, so the snapped values read plainly.
        g_Prefs.quantizeToFrames = 0;
        list.nItemSize = 4;
        track->pEvents = &list;
    }

    // Appends without sorting, so callers add events in order of start time, as the cases here do.
    // Flags default to none; a case passes them to mark an event as part of the edit.
    tEVENT* AddEvent(int64_t start, int64_t length, uint32_t flags = 0)
    {
        events.emplace_back(new tEVENT());
        tEVENT* e = events.back().get();
        e->nStart = start;
        e->nLength = length;
        e->dwFlags = flags;
        e->pTrack = track.get();
        eventPointers.push_back(e);
        // Count and pointer are both refreshed after every push, because push_back may move the
        // array and leave list.pItems pointing at freed memory.
        list.nCount = (int32_t)eventPointers.size();
        list.pItems = eventPointers.data();
        return e;
    }

    // Takes the times in ascending order. The view only borrows the array, so the vector is first
    // moved into the fixture, which keeps it alive; a second call replaces the first set.
    void SetMarkers(std::vector<int64_t> times)
    {
        markers = std::move(times);
        view.markerTimes = markers.data();
        view.markerCount = (int)markers.size();
    }
};

TEST(Snap, ToleranceFollowsTheZoom)
{
    SnapFixture f;
    EXPECT_EQ(f.view.gridSnapTolerance, 7000);
}

// One row of the table. setup may be null when the default view is enough; call runs afterwards on
// the same fixture, and adds events itself when it needs the pointer of the one being edited.
struct SnapCase {
    const char* name;
    std::function<void(SnapFixture&)> setup;
    std::function<int64_t(SnapFixture&)> call;
    int64_t expected;
};

TEST(Snap, CasesPerEditKind)
{
    // The entry points differ in their candidates. SnapTimeAll takes in the cursor and the
    // selection's edges, SnapTime leaves the cursor out but has the loop region, and
    // SnapTimeToMarkersGrid leaves the loop region out too. Calls that move something with a
    // length return its new start, even when its end is what met the candidate: a loop of 100000
    // asked for at 402000 ends at 502000, meets the cursor at 500000 and so starts at 400000.
    const SnapCase cases[] = {
        {"cursor 7000 away snaps, ends included", nullptr,
         [](SnapFixture& f) { return TrackView_SnapTimeAll(&f.view, 507000); }, 500000},
        {"cursor 7001 away does not", nullptr,
         [](SnapFixture& f) { return TrackView_SnapTimeAll(&f.view, 507001); }, 507001},
        {"a click never snaps to the cursor", nullptr,
         [](SnapFixture& f) { return TrackView_SnapTime(&f.view, nullptr, 503000); }, 503000},
        {"selection end is a candidate", [](SnapFixture& f) { f.view.selectionLength = 100000; },
         [](SnapFixture& f) { return TrackView_SnapTimeAll(&f.view, 604000); }, 600000},
        {"negative selection ends before the cursor", [](SnapFixture& f) { f.view.selectionLength = -100000; },
         [](SnapFixture& f) { return TrackView_SnapTimeAll(&f.view, 396000); }, 400000},
        {"loop region with the loop on",
         [](SnapFixture& f) { f.view.state |= TVS_LOOP; f.view.loopStart = 200000; f.view.loopLength = 50000; },
         [](SnapFixture& f) { return TrackView_SnapTime(&f.view, nullptr, 253000); }, 250000},
        {"loop region is no candidate with the loop off",
         [](SnapFixture& f) { f.view.loopStart = 200000; f.view.loopLength = 50000; },
         [](SnapFixture& f) { return TrackView_SnapTime(&f.view, nullptr, 253000); }, 253000},
        {"loop region is no candidate while a selection exists",
         [](SnapFixture& f) {
             // The loop ends at 250000, only 3000 from the time asked for, so distance is not what
             // keeps 253000 unchanged here.
             f.view.state |= TVS_LOOP; f.view.loopStart = 200000; f.view.loopLength = 50000;
             f.view.selectionLength = 10000; },
         [](SnapFixture& f) { return TrackView_SnapTime(&f.view, nullptr, 253000); }, 253000},
        {"loop region is no candidate when it follows the selection",
         [](SnapFixture& f) {
             f.view.state |= TVS_LOOP; f.view.loopStart = 200000; f.view.loopLength = 50000;
             // Region and time are those of the case that snaps to 250000; this preference is what
             // takes the region out.
             g_Prefs.selectionMode = 2; },
         [](SnapFixture& f) { return TrackView_SnapTime(&f.view, nullptr, 253000); }, 253000},
        {"nearest marker before wins over the one after",
         [](SnapFixture& f) { f.SetMarkers({100000, 104000}); },
         [](SnapFixture& f) { return TrackView_SnapTime(&f.view, nullptr, 103000); }, 100000},
        {"marker exactly at the time", [](SnapFixture& f) { f.SetMarkers({96000, 103000}); },
         [](SnapFixture& f) { return TrackView_SnapTime(&f.view, nullptr, 103000); }, 103000},
        {"marker after when the one before is out of reach",
         [](SnapFixture& f) { f.SetMarkers({90000, 106000}); },
         [](SnapFixture& f) { return TrackView_SnapTime(&f.view, nullptr, 100000); }, 106000},
        {"markers switched off", [](SnapFixture& f) { f.SetMarkers({100000}); g_Prefs.snapToMarkers = 0; },
         [](SnapFixture& f) { return TrackView_SnapTime(&f.view, nullptr, 103000); }, 103000},
        {"grid when snap to grid is on",
         [](SnapFixture& f) { g_Prefs.snapToGrid = 1; f.view.gridSpacing = 40000; },
         [](SnapFixture& f) { return TrackView_SnapTime(&f.view, nullptr, 125000); }, 120000},
        {"grid off by default", [](SnapFixture& f) { f.view.gridSpacing = 40000; },
         [](SnapFixture& f) { return TrackView_SnapTime(&f.view, nullptr, 125000); }, 125000},
        {"grid spacing 0 changes nothing",
         [](SnapFixture& f) { g_Prefs.snapToGrid = 1; f.view.gridSpacing = 0; },
         [](SnapFixture& f) { return TrackView_SnapTime(&f.view, nullptr, 125000); }, 125000},
        {"snapping off leaves the time", [](SnapFixture& f) { g_Prefs.enableSnapping = 0; },
         [](SnapFixture& f) { return TrackView_SnapTimeAll(&f.view, 501000); }, 501000},
        {"the selection drag skips the loop region",
         [](SnapFixture& f) { f.view.state |= TVS_LOOP; f.view.loopStart = 200000; f.view.loopLength = 50000; },
         [](SnapFixture& f) { return TrackView_SnapTimeToMarkersGrid(&f.view, nullptr, 201000); }, 201000},
        {"loop drag meets the cursor by its end",
         [](SnapFixture& f) { f.view.loopLength = 100000; },
         [](SnapFixture& f) { return TrackView_SnapLoopTime(&f.view, 402000, 1); }, 400000},
        {"loop drag without the end flag", [](SnapFixture& f) { f.view.loopLength = 100000; },
         [](SnapFixture& f) { return TrackView_SnapLoopTime(&f.view, 402000, 0); }, 402000},
        {"followed playback hides the cursor",
         [](SnapFixture& f) { f.view.state |= TVS_PLAYING; },
         [](SnapFixture& f) { return TrackView_SnapTimeAll(&f.view, 502000); }, 502000},
        {"followed playback: a moved event ignores the cursor",
         [](SnapFixture& f) { f.view.state |= TVS_PLAYING; },
         [](SnapFixture& f) {
             // At 502000 the start is 2000 from the cursor, well within reach, so the unchanged
             // result comes from the playing state alone.
             tEVENT* e = f.AddEvent(0, 50000);
             return TrackView_SnapMovedEvent(&f.view, e, 502000); }, 502000},
        {"followed playback: the selection's edges still count",
         [](SnapFixture& f) { f.view.state |= TVS_PLAYING; f.view.selectionLength = 100000; },
         [](SnapFixture& f) { return TrackView_SnapTimeAll(&f.view, 502000); }, 500000},
        {"after a user scroll during playback the cursor counts",
         [](SnapFixture& f) { f.view.state |= TVS_PLAYING | TVS_USERSCROLLED; },
         [](SnapFixture& f) { return TrackView_SnapTimeAll(&f.view, 502000); }, 500000},
        {"a moved event's snap point lands on a marker",
         [](SnapFixture& f) { f.SetMarkers({300000}); f.view.cursor = 5000000; },
         [](SnapFixture& f) {
             tEVENT* e = f.AddEvent(0, 50000);
             // The snap point would lie at 283000 + 20000 = 303000, which is 3000 past the marker.
             // The event moves back by that much, and the result is its start, 280000, not the
             // marker's time.
             e->nSnapOffset = 20000;
             return TrackView_SnapMovedEvent(&f.view, e, 283000); }, 280000},
        {"a moved event's end meets the cursor", nullptr,
         [](SnapFixture& f) {
             tEVENT* e = f.AddEvent(0, 50000);
             // The end would fall at 453000 + 50000 = 503000; pulling it to the cursor at 500000
             // puts the start at 450000.
             return TrackView_SnapMovedEvent(&f.view, e, 453000); }, 450000},
        {"a moved event meets its neighbour's end",
         [](SnapFixture& f) { f.view.cursor = 5000000; },
         [](SnapFixture& f) {
             // Ends at 100000, 4000 before the start asked for. The moved event's own old edges,
             // 200000 and 250000, are out of reach.
             f.AddEvent(0, 100000);
             tEVENT* e = f.AddEvent(200000, 50000);
             return TrackView_SnapMovedEvent(&f.view, e, 104000); }, 100000},
        {"events that move along are no candidates",
         [](SnapFixture& f) { f.view.cursor = 5000000; },
         [](SnapFixture& f) {
             // Same layout as the case before except for this flag, which marks the event as
             // moving too. Its end travels with the edit and so can't serve as a fixed target.
             f.AddEvent(0, 100000, EVF_EDITMARK1);
             tEVENT* e = f.AddEvent(200000, 50000);
             return TrackView_SnapMovedEvent(&f.view, e, 104000); }, 104000},
        {"trim start meets the end before",
         [](SnapFixture& f) { f.view.cursor = 5000000; },
         [](SnapFixture& f) {
             f.AddEvent(0, 3000000);
             tEVENT* e = f.AddEvent(3500000, 1000000);
             return TrackView_SnapTrimStart(&f.view, e, 3004000); }, 3000000},
        {"trim start meets a transition length before that end",
         [](SnapFixture& f) { f.view.cursor = 5000000; },
         [](SnapFixture& f) {
             // The target is 500000, which is 2500000 before this event's end at 3000000. The
             // default cursor also stands at 500000 and had to be moved away, or it could produce
             // the same answer.
             f.AddEvent(0, 3000000);
             tEVENT* e = f.AddEvent(3500000, 1000000);
             return TrackView_SnapTrimStart(&f.view, e, 503000); }, 500000},
        {"trim end meets the next start",
         [](SnapFixture& f) { f.view.cursor = 5000000; },
         [](SnapFixture& f) {
             // The result is the new end time, not a length: 146000 is 4000 short of the next
             // event's start at 150000.
             tEVENT* e = f.AddEvent(0, 100000);
             f.AddEvent(150000, 100000);
             return TrackView_SnapTrimEnd(&f.view, e, 146000); }, 150000},
        {"fade meets an earlier event's end",
         [](SnapFixture& f) { f.view.cursor = 5000000; },
         [](SnapFixture& f) {
             f.AddEvent(0, 100000);
             // Overlaps the first event, whose end at 100000 falls inside this one, 5000 after the
             // fade time asked for.
             tEVENT* e = f.AddEvent(50000, 200000);
             return TrackView_SnapFadeTime(&f.view, 95000, e); }, 100000},
        {"moved range meets the next event's start by its end",
         [](SnapFixture& f) { f.view.cursor = 5000000; },
         [](SnapFixture& f) {
             f.AddEvent(0, 100000);
             f.AddEvent(400000, 100000);
             // The range would end at 195000 + 200000 = 395000, 5000 short of the event at 400000,
             // so the whole range shifts to start at 200000. Its own start is far from the first
             // event's end.
             return TrackView_SnapMovedRange(&f.view, f.track.get(), 195000, 200000); }, 200000},
        {"moved range returns to where the grabbed event began",
         [](SnapFixture& f) { f.view.cursor = 5000000; f.view.dragState.dragAnchor = 730000; f.view.grabOffset = 30000; },
         [](SnapFixture& f) { return TrackView_SnapMovedRange(&f.view, nullptr, 705000, 10000); }, 700000},
        {"quantize after a snap",
         [](SnapFixture& f) { g_Prefs.quantizeToFrames = 1; f.view.timeFormat.dFrameRate = 25; f.SetMarkers({1205000}); },
         [](SnapFixture& f) { return TrackView_SnapTime(&f.view, nullptr, 1208000); }, 1200000},
    };
    for (const SnapCase& c : cases) {
        // Built inside the loop so that each case gets a new view and default preferences,
        // whatever the previous one changed.
        SnapFixture f;
        // A null setup becomes an empty std::function, and calling one throws, so it is tested
        // first.
        if (c.setup)
            c.setup(f);
        EXPECT_EQ(c.call(f), c.expected) << c.name;
    }
    // The last case leaves frame quantize on, and the global outlives the fixture.
    g_Prefs = g_DefaultPrefs;
}

TEST(Quantize, FramesRoundAndTruncateSymmetrically)
{
    SnapFixture f;
    g_Prefs.quantizeToFrames = 1;
    // Times are in units of 100 ns, so a frame lasts 10000000 / 29.97, about 333667 units. 1000000
    // is 2.997 frames: rounding gives 3 frames or 1001001, truncating gives 2 frames or 667334.
    f.view.timeFormat.dFrameRate = 29.97;
    EXPECT_EQ(TrackView_QuantizeToFrames(&f.view, 1000000), 1001001);
    EXPECT_EQ(TrackView_QuantizeToFramesDown(&f.view, 1000000), 667334);
    EXPECT_EQ(TrackView_QuantizeToFrames(&f.view, -1000000), -1001001);
    // Down means toward zero: -2.997 frames become -2, where a floor would give -3 and make
    // negative times behave differently from positive ones.
    EXPECT_EQ(TrackView_QuantizeToFramesDown(&f.view, -1000000), -667334);
    g_Prefs.quantizeToFrames = 0;
    EXPECT_EQ(TrackView_QuantizeToFrames(&f.view, 1000000), 1000000);
    g_Prefs = g_DefaultPrefs;
}

TEST(Markers, NextStopCountsTheLoopEdges)
{
    SnapFixture f;
    f.SetMarkers({100, 900});
    bool found = false;
    // The search is strict: starting on the marker at 100 it goes on to 900 rather than returning
    // 100.
    EXPECT_EQ(TrackView_NextMarkerTime(&f.view, 100, 1, &found), 900);
    EXPECT_TRUE(found);
    // With nothing earlier the time comes back unchanged. The flag was true from the call above,
    // so this also shows that a failed search clears it.
    EXPECT_EQ(TrackView_NextMarkerTime(&f.view, 100, -1, &found), 100);
    EXPECT_FALSE(found);
    f.view.state |= TVS_LOOP;
    f.view.loopStart = 400;
    // The loop runs from 400 to 900, so its end coincides with the second marker.
    f.view.loopLength = 500;
    EXPECT_EQ(TrackView_NextMarkerTime(&f.view, 100, 1, &found), 400);
    EXPECT_EQ(TrackView_NextMarkerTime(&f.view, 400, 1, &found), 900);   // the marker wins a tie
    EXPECT_EQ(TrackView_NextMarkerTime(&f.view, 100, -1, &found), 100);
    EXPECT_FALSE(found);
    EXPECT_EQ(TrackView_NextMarkerTime(&f.view, 950, -1, &found), 900);
    EXPECT_TRUE(found);
}

} // namespace

namespace {

TEST(Snap, TrackSegmentBoundariesAndEventEdges)
{
    SnapFixture f;
    tEVENT* a = f.AddEvent(100000, 100000);
    tEVENT* b = f.AddEvent(300000, 100000);
    // The segment list the model builds for these: gaps between the events, a closing sentinel.
    std::vector<tSEGMENT> segments(6);
    // Each segment lasts until the next one's start; the sentinel closes the last gap.
    const int64_t starts[] = {0, 100000, 200000, 300000, 400000, SEGMENT_SENTINEL};
    tEVENT* owners[] = {nullptr, a, nullptr, b, nullptr, nullptr};
    for (int i = 0; i < 6; ++i) {
        segments[i].nStart = starts[i];
        segments[i].pA = owners[i];
        // Both slots point to the shared empty slot rather than staying null.
        segments[i].pSlotA = segments[i].pSlotB = &g_EmptySegmentSlot;
    }
    tNKLIST list{};
    // Segments are stored by value in this list, unlike the track's event list, whose items are
    // pointers.
    list.nItemSize = sizeof(tSEGMENT);
    list.nCount = 6;
    list.pItems = segments.data();
    f.track->pSegments = &list;
    // An event's boundary gives its exact start, while a gap's boundary gives the last unit of the
    // event before it: 200000 becomes 199999. At 0 that subtraction would go negative, so 0 stays.
    struct { int64_t t; int64_t expected; const char* what; } cases[] = {
        {104000, 100000, "an event's start in the window"},
        {96000, 100000, "before the boundary: the next one"},
        {196000, 199999, "a gap's boundary gives one unit before it"},
        {150000, 150000, "nothing in the window"},
        {0, 0, "the first gap at time 0 stays at 0"},
    };
    for (const auto& c : cases) {
        // The call rewrites the time in place, so it works on a copy.
        int64_t t = c.t;
        TrackView_SnapToTrackSegments(&f.view, &t, f.track.get());
        EXPECT_EQ(c.expected, t) << c.what;
    }
    // The envelope-point snap: the cursor first, the event's track second, nothing with snapping off.
    EXPECT_EQ(500000, TrackView_SnapEventTime(&f.view, 497000, nullptr, b));
    EXPECT_EQ(300000, TrackView_SnapEventTime(&f.view, 303000, nullptr, b));
    g_Prefs.enableSnapping = 0;
    EXPECT_EQ(303000, TrackView_SnapEventTime(&f.view, 303000, nullptr, b));
    // The list and segments are locals declared after the fixture and are destroyed before it, so
    // the track must let go of them here.
    f.track->pSegments = nullptr;
}

} // namespace

namespace {

TEST(Snap, EnvelopePointsUnderTheEnvelopeToolAndMediaMarkersOfTrims)
{
    SnapFixture f;
    tPROJECT* project = Project_Create();
    ASSERT_NE(nullptr, project);
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, project, TRACKTYPE_AUDIO, -1, L"A"));
    // With a height of 64 the row contains y 30 but not y 90, although both lie inside the 100
    // pixel high pane.
    track->nHeight = 64;
    f.view.project = project;
    {
        // The lock covers only the change to the model. Its block releases it before the snap
        // calls, and also when the assertion inside returns early.
        CProjectLock hold(project, 1);
        const tNKENVELOPE_PT points[2] = {{0, 1.0f, 1, {}, 0, 0}, {200000, 0.5f, 1, {}, 0, 0}};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&track->envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 2.0f, 1.0f,
                                                      ENVKIND_VOLUME, 2, points));
    }
    track->envelopes.nFocusEnvelope = 0;
    const POINT inRow = {300, 30}, belowRows = {300, 90};
    // Only with the Envelope tool and a point on the row.
    EXPECT_EQ(203000, TrackView_SnapTime(&f.view, &inRow, 203000));
    f.view.panes[TVP_TRACKAREA]->toolIndex = TVT_ENVELOPE;
    EXPECT_EQ(200000, TrackView_SnapTime(&f.view, &inRow, 203000));
    // 196000 lies before the point and 203000 after it, so the two calls approach it from both
    // sides.
    EXPECT_EQ(200000, TrackView_SnapTimeToMarkersGrid(&f.view, &inRow, 196000));
    EXPECT_EQ(203000, TrackView_SnapTime(&f.view, &belowRows, 203000));
    EXPECT_EQ(203000, TrackView_SnapTime(&f.view, nullptr, 203000));
    EXPECT_EQ(208000, TrackView_SnapTime(&f.view, &inRow, 208000));   // outside the tolerance
    // Back to the normal tool, so that envelope points play no part in the media marker checks.
    f.view.panes[TVP_TRACKAREA]->toolIndex = TVT_NORMAL;

    // A cue one second into the media; the event starts 0.3 ms into the timeline.
    fixtures::TempDir dir;
    fixtures::WavSpec spec;
    spec.frames = 88200;
    spec.cues = {{44100, 0, "hit"}};
    fixtures::WriteWav(dir.Path(L"cue.wav"), spec);
    tMEDIA* media = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project->mediaPool, dir.Path(L"cue.wav").c_str(), &media, 0,
                                                  nullptr)));
    tEVENT* event = nullptr;
    // A length of 20000000 is two seconds, enough to keep the cue at one second inside the event.
    ASSERT_EQ(NK_S_OK, Event_Create(&event, project, track, TRACKTYPE_AUDIO, 3000, L"cue", 20000000));
    ASSERT_EQ(NK_S_OK, Event_AddTake(project, event, media, nullptr, 0, 1, 1));
    const tNKLIST* snaps = Media_GetSnapPoints(media);
    // Stops the test before the first item is read from a missing or empty list.
    ASSERT_TRUE(snaps && snaps->nCount == 1);
    // Snap points count from the start of the media, so the event's start is added to get a
    // timeline time. Reading tTime instead of computing it keeps any rounding of the sample
    // position out of the expected values.
    const int64_t marker = 3000 + static_cast<const tMEDIASNAPPOINT*>(snaps->pItems)[0].tTime;
    // Centres the marker and keeps the span at 1000000, so the tolerance is still 7000 and marker
    // + 4000 is within reach.
    TrackView_SetVisibleRange(&f.view, marker - 500000, 1000000, TVR_SYSTEM);
    f.view.cursor = 0;
    // The mouse mode decides whether the cue counts: a start snaps to it while trimming the start
    // or sliding, an end while trimming the end. A start trim in the end mode, or an end trim with
    // no mode, leaves the time alone.
    struct {
        int mode;
        bool start;
        int64_t expected;
    } cases[] = {
        {TVM_MODE_TRIMSTART, true, marker}, {TVM_MODE_SLIDE, true, marker}, {TVM_MODE_TRIMEND, false, marker},
        {TVM_MODE_TRIMEND, true, marker + 4000}, {0, false, marker + 4000},
    };
    for (const auto& c : cases) {
        f.view.mouseMode = c.mode;
        const int64_t got = c.start ? TrackView_SnapTrimStart(&f.view, event, marker + 4000)
                                    : TrackView_SnapTrimEnd(&f.view, event, marker + 4000);
        EXPECT_EQ(c.expected, got) << c.mode << (c.start ? " start" : " end");
    }
    // Without "Show Media Markers" no media marker is a candidate.
    g_Prefs.showMediaMarkers = 0;
    // The mode that snapped in the table, so the preference is the only difference.
    f.view.mouseMode = TVM_MODE_TRIMSTART;
    EXPECT_EQ(marker + 4000, TrackView_SnapTrimStart(&f.view, event, marker + 4000));
    f.view.mouseMode = 0;
    // The view's rows go first, while the project and its tracks still exist.
    TrackView_FreeTrackRows(&f.view);
    Project_Destroy(project);
}

} // namespace
