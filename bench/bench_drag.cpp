// Times moving 1,000 selected events among 100,000 with the mouse (milliseconds per pointer step,
// the edit open as in a real drag) and the snap search of a moved event against 10,000 markers and
// 5,000 events on its track (microseconds per search).
#include "bench/bench_clock.h"
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "editing/snap.h"
#include "editing/tools.h"
#include "include/event.h"
#include "include/prefs.h"
#include "model/event.h"
#include "model/project.h"
#include "model/track.h"
#include "timeline/trackview.h"

namespace {

// Sets up a view with no window of its own, so the move and snap code can run without a visible
// timeline. The caller deletes the view; the project stays the caller's too, and must outlive it.
tTRACKVIEW* NewView(tPROJECT* project)
{
    auto* view = new tTRACKVIEW();
    TrackView_Init(view, nullptr);
    view->panes[TVP_TRACKAREA]->rect = RECT{200, 0, 2120, 1080};
    view->timeWidth = 1920;
    TrackView_SetTimeExtent(view, (int64_t)1 << 40);
    TrackView_SetVisibleRange(view, 0, 60LL * 10000000, TVR_SYSTEM);
    // Set after the width and the range, since the conversion depends on the zoom: 60 s over 1,920
    // pixels is 31.25 ms a pixel, so 8 pixels come to 0.25 s.
    view->gridSnapTolerance = TrackView_PixelsToDuration(view, 8);
    view->project = project;
    return view;
}

} // namespace

// Runs two independent measurements, each on its own project. The goals are only printed; the exit
// code is 1 only when the move cannot start.
int main()
{
    g_Prefs = g_DefaultPrefs;
    const int64_t second = 10000000;
    {
        tPROJECT* project = Project_Create();
        std::vector<tEVENT*> selected;
        for (int t = 0; t < 100; ++t) {
            tTRACK* track = nullptr;
            Track_Create(&track, project, TRACKTYPE_AUDIO, -1, nullptr);
            for (int i = 0; i < 1000; ++i) {
                // Each event lasts 1 s and starts 2 s after the one before. Every tenth event of
                // the first 10 tracks is selected: 10 * 100 = 1,000.
                tEVENT* e = nullptr;
                Event_CreateEmpty(&e, project, track, (int64_t)i * 2 * second, second);
                if (t < 10 && i % 10 == 0)
                    selected.push_back(e);
            }
        }
        Project_UpdateLength(project, 1, 0);
        tTRACKVIEW* view = NewView(project);
        tTOOLSTATE* st = Tools_Of(view);
        tEVENT* hit = selected[0];
        // Stands in for the mouse press EventMove_Begin would follow: the first selected event,
        // held at its middle.
        st->hit = {0, hit->pTrack, 0, hit};
        st->pressTime = hit->nStart + second / 2;
        g_Prefs.enableSnapping = 1;
        const int kSteps = 200;
        if (!EventMove_Begin(view, selected)) {
            std::printf("bench_drag: the move did not start\n");
            return 1;
        }
        int moved = 0;
        const double start = Now();
        for (int i = 1; i <= kSteps; ++i) {
            const int64_t before = hit->nStart;
            // The time argument cycles from 1 unit to 49 * 0.37 s + 1 and back, so no two steps in
            // a row pass the same one. The cast comes first because the product exceeds 32 bits.
            EventMove_Step(view, (int64_t)(i % 50) * second * 37 / 100 + 1, 0);
            // Counts the steps that really shifted the held event, so a run of steps that did
            // nothing shows in the output.
            moved += hit->nStart != before;
        }
        // Read before EventMove_End, so closing the edit is not part of the step time.
        const double seconds = Now() - start;
        EventMove_End(view, 1);
        std::printf("bench_drag: moving %zu of 100000 events: %.2f ms per pointer step (goal 16 ms, %d steps, "
                    "%d moved)\n",
                    selected.size(), seconds * 1e3 / kSteps, kSteps, moved);
        Tools_Release(view);
        delete view;
        Project_Destroy(project);
    }
    {
        tPROJECT* project = Project_Create();
        tTRACK* track = nullptr;
        Track_Create(&track, project, TRACKTYPE_AUDIO, -1, nullptr);
        for (int i = 0; i < 5000; ++i) {
            tEVENT* e = nullptr;
            Event_CreateEmpty(&e, project, track, (int64_t)i * 3 * second, 2 * second);
        }
        Project_UpdateLength(project, 1, 0);
        tTRACKVIEW* view = NewView(project);
        std::vector<int64_t> markers(10000);
        for (int i = 0; i < 10000; ++i)
            markers[i] = (int64_t)i * 1500 * 10000 + 7777;
        // The view gets a bare pointer, so the vector must stay unchanged while searches run.
        view->markerTimes = markers.data();
        view->markerCount = (int)markers.size();
        g_Prefs.enableSnapping = 1;
        tEVENT* moved = Track_GetEvent(track, 2500);
        const int kCalls = 20000;
        int64_t sum = 0;
        const double start = Now();
        // The 997 offsets reach about 1.23 s past the event's start. Summing the results keeps the
        // calls from being optimised away and gives a check value to compare between runs.
        for (int i = 0; i < kCalls; ++i)
            sum += TrackView_SnapMovedEvent(view, moved, moved->nStart + (int64_t)(i % 997) * 12345);
        const double seconds = Now() - start;
        std::printf("bench_drag: snap search, 10000 markers and 5000 events: %.2f us per search (goal 50 us, "
                    "check %lld)\n",
                    seconds * 1e6 / kCalls, (long long)(sum & 0xffff));
        delete view;
        Project_Destroy(project);
    }
    return 0;
}
