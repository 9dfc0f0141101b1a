// Times the segment-list rebuild of one audio track of 100, 1,000 and 10,000 events of which every
// second one overlaps the one before it (pairs with gaps between them), and 1,000 drag moves of one event on the 10,000-event
// track (each move: the new start, then the rebuild the drag makes); then of a track of 10,000
// events apart, as most tracks hold them. Prints microseconds.
#include "bench/bench_clock.h"
#include <windows.h>

#include "include/prefs.h"
#include "model/event.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/track.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace {

constexpr int64_t kSecond = 10000000;

tTRACK* Fill(tPROJECT* project, int events, bool apart = false)
{
    tTRACK* track = nullptr;
    if (NK_FAILED(Track_Create(&track, project, TRACKTYPE_AUDIO, -1, nullptr)))
        return nullptr;
    for (int i = 0; i < events; ++i) {
        // Pairs 3 s apart: a 2 s event, and a 1 s one that starts half a second before it ends;
        // apart, one every 2 s (the longer ones touching the next).
        int64_t start = apart ? i * 2 * kSecond : (i / 2) * 3 * kSecond + (i % 2) * (3 * kSecond / 2);
        tEVENT* e = nullptr;
        if (NK_FAILED(Event_CreateEmpty(&e, project, track, start, (i % 2 ? 1 : 2) * kSecond)))
            return nullptr;
    }
    return track;
}

}  // namespace

int main()
{
    g_Prefs = g_DefaultPrefs;
    for (int events : {100, 1000, 10000}) {
        tPROJECT* project = Project_Create();
        tTRACK* track = Fill(project, events);
        if (!track) {
            std::printf("track of %d events could not be made\n", events);
            return 1;
        }
        Track_BuildSegments(track, 1);
        const int rounds = events >= 10000 ? 200 : 2000;
        double start = Now();
        for (int r = 0; r < rounds; ++r)
            Track_BuildSegments(track, 0);
        double seconds = Now() - start;
        std::printf("Track_BuildSegments %6d events  %9.1f us per rebuild  (%d segments)\n", events,
                    seconds * 1e6 / rounds, Track_GetSegmentCount(track));
        if (events >= 1000) {
            tEVENT* moving = Track_GetEvent(track, events / 2);
            int64_t home = moving->nStart;
            int32_t index = events / 2;
            start = Now();
            for (int m = 0; m < 1000; ++m) {
                int64_t to = home + ((m % 40) - 20) * (kSecond / 10);
                int64_t from = moving->nStart;
                Event_SetStart(project, moving, to, &index, 0);
                TrackSegments_Update(track, std::min(from, to), std::max(from, to) + moving->nLength);
            }
            seconds = Now() - start;
            double setOnly = Now();
            for (int m = 0; m < 1000; ++m)
                Event_SetStart(project, moving, home + ((m % 40) - 20) * (kSecond / 10), &index, 0);
            setOnly = Now() - setOnly;
            std::printf("  of which the start alone       %9.1f us\n", setOnly * 1e6 / 1000);
            std::printf("drag move on %6d events        %9.1f us per move (goal under 1000)\n", events,
                        seconds * 1e6 / 1000);
        }
        Project_Destroy(project);
    }
    {
        tPROJECT* project = Project_Create();
        tTRACK* track = Fill(project, 10000, true);
        if (!track) {
            std::printf("track of events apart could not be made\n");
            return 1;
        }
        Track_BuildSegments(track, 1);
        const int rounds = 200;
        double start = Now();
        for (int r = 0; r < rounds; ++r)
            Track_BuildSegments(track, 0);
        double seconds = Now() - start;
        std::printf("Track_BuildSegments  10000 events apart %9.1f us per rebuild  (%d segments)\n",
                    seconds * 1e6 / rounds, Track_GetSegmentCount(track));
        Project_Destroy(project);
    }
    return 0;
}
