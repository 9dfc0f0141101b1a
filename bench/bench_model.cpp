// Builds a project of 100 audio tracks with 10,000 events each (a million events, each with a take),
// then moves, splits and deletes 100,000 events each, and tears the project down.
// Prints the time of each phase and the memory used per event.
#include "bench/bench_clock.h"
#include <windows.h>

#include "framework/mem.h"
#include "media/media.h"
#include "model/event.h"
#include "include/prefs.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <random>
#include <vector>

namespace {

constexpr int kTracks = 100;
constexpr int kEventsPerTrack = 10000;
constexpr int kOperations = 100000;
constexpr int64_t kSecond = 10000000;

// Committed private memory of the process, from a walk of its address space.
SIZE_T PrivateBytes()
{
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (char* p = nullptr; VirtualQuery(p, &info, sizeof(info)) == sizeof(info);) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            total += info.RegionSize;
        char* next = static_cast<char*>(info.BaseAddress) + info.RegionSize;
        if (next <= p)
            break;
        p = next;
    }
    return total;
}

void Report(const char* what, double seconds, int count)
{
    std::printf("%-34s %9.3f s  %8.2f us each\n", what, seconds, seconds * 1e6 / count);
}

tEVENT* RandomEvent(std::mt19937& random, std::vector<tTRACK*>& tracks, tTRACK** track, int32_t* index)
{
    for (;;) {
        tTRACK* t = tracks[random() % tracks.size()];
        int32_t n = Track_GetEventCount(t);
        if (n == 0)
            continue;
        *track = t;
        *index = static_cast<int32_t>(random() % static_cast<uint32_t>(n));
        return Track_GetEvent(t, *index);
    }
}

} // namespace

int main()
{
    // The quick fades look at every take's media; keep the build to the list work.
    g_Prefs.audioQuickFade = 0;
    MediaPool_GetAppPool();
    int32_t blocksBefore = Mem_GetLiveCount();
    tPROJECT* project = Project_Create();
    if (!project) {
        std::printf("no project\n");
        return 1;
    }
    tMEDIA* media = Media_Construct();
    std::wcscpy(media->szPath, L"C:\\bench\\source.wav");
    tMEDIASTREAM* stream = nullptr;
    Media_AddStream(media, MEDIASTREAM_AUDIO, &stream);
    stream->tLength = 3600 * kSecond;
    MediaPool_Insert(&project->mediaPool, media);
    MediaPool_AddRef(&project->mediaPool, media, 1);

    std::vector<tTRACK*> tracks;
    for (int i = 0; i < kTracks; ++i) {
        tTRACK* t = nullptr;
        Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr);
        tracks.push_back(t);
    }

    // Each track's events arrive in random order, so that every insert searches its place.
    std::mt19937 random(12345);
    std::vector<int64_t> starts(kEventsPerTrack);
    SIZE_T memoryBefore = PrivateBytes();
    double t0 = Now();
    for (tTRACK* t : tracks) {
        for (int i = 0; i < kEventsPerTrack; ++i)
            starts[i] = static_cast<int64_t>(i) * 2 * kSecond;
        std::shuffle(starts.begin(), starts.end(), random);
        for (int i = 0; i < kEventsPerTrack; ++i) {
            tEVENT* e = nullptr;
            Event_CreateEmpty(&e, project, t, starts[i], kSecond);
            tTAKE source{};
            source.nOffset = (starts[i] / 7) % (3000 * kSecond);
            source.nLength = kSecond;
            Event_AddTake(project, e, media, &source, 0, 1, 1);
        }
    }
    double built = Now() - t0;
    SIZE_T memoryAfter = PrivateBytes();
    int events = kTracks * kEventsPerTrack;
    Report("build (insert + take)", built, events);
    std::printf("%-34s %9.1f bytes (records %u + %u + %u + list slot 4)\n", "memory per event",
                static_cast<double>(memoryAfter - memoryBefore) / events, static_cast<unsigned>(sizeof(tEVENT)),
                static_cast<unsigned>(sizeof(tAUDIOEVENTPROPS)), static_cast<unsigned>(sizeof(tTAKE)));

    double t1 = Now();
    for (int i = 0; i < kOperations; ++i) {
        tTRACK* t = nullptr;
        int32_t index = 0;
        tEVENT* e = RandomEvent(random, tracks, &t, &index);
        int64_t start = static_cast<int64_t>(random() % (2u * kEventsPerTrack)) * kSecond;
        Event_SetStart(project, e, start, &index, 0);
    }
    Report("move (Event_SetStart)", Now() - t1, kOperations);

    double t2 = Now();
    for (int i = 0; i < kOperations; ++i) {
        tTRACK* t = nullptr;
        int32_t index = 0;
        tEVENT* e = RandomEvent(random, tracks, &t, &index);
        Event_Split(project, e, e->nStart + e->nLength / 2, 0, 0, nullptr, nullptr, 0, 0);
    }
    Report("split (Event_Split)", Now() - t2, kOperations);

    double t3 = Now();
    for (int i = 0; i < kOperations; ++i) {
        tTRACK* t = nullptr;
        int32_t index = 0;
        RandomEvent(random, tracks, &t, &index);
        Track_DeleteEventAt(project, t, index, 1, 0);
    }
    Report("delete (Track_DeleteEventAt)", Now() - t3, kOperations);

    double t4 = Now();
    Project_UpdateLength(project, 0, 0);
    Report("project length (all tracks)", Now() - t4, kTracks);

    bool sorted = true;
    int remaining = 0;
    for (tTRACK* t : tracks) {
        sorted = sorted && Track_IsSorted(t);
        remaining += Track_GetEventCount(t);
    }
    std::printf("%-34s %d events, %s, media uses %d\n", "after the edits", remaining,
                sorted ? "sorted" : "NOT SORTED", MediaPool_GetUseCount(&project->mediaPool, media));

    double t5 = Now();
    Project_Destroy(project);
    Report("destroy", Now() - t5, remaining);
    std::printf("%-34s %d\n", "records left after destroy", Mem_GetLiveCount() - blocksBefore);
    return sorted ? 0 : 1;
}
