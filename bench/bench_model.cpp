// Builds a project of 100 audio tracks with 10,000 events each (a million events, each with a take),
// then moves, splits and deletes 100,000 events each, and tears the project down.
// Prints the time of each phase and the memory used per event, the allocator against malloc/free
// and the tear-down against free() of as many blocks; then 4 tracks of 250,000 events, where the
// event at a time is timed against a binary search over a sorted vector of the same starts.
// Ratios are medians of interleaved repetitions.
#include "bench/bench_clock.h"
#include "bench/bench_sampler.h"
#include <windows.h>

#include "framework/mem.h"
#include "media/media.h"
#include "model/event.h"
#include "include/prefs.h"
#include "model/project.h"
#include "model/record_pool.h"
#include "model/take.h"
#include "model/track.h"

#include <algorithm>
#include <cstdlib>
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


double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void ReportRatio(const char* what, double ours, double reference, const char* referenceName, double goal)
{
    std::printf("%-34s %9.3f us vs %s %.3f us: ratio %.2f (goal at most %.1f)\n", what, ours * 1e6, referenceName,
                reference * 1e6, ours / reference, goal);
}

// Mem_Alloc and Mem_Free of event-sized blocks against malloc (with zero-fill) and free.
void BenchAllocator()
{
    constexpr int kBlocks = 100000, kRounds = 9;
    std::vector<void*> blocks(kBlocks);
    std::vector<double> ours, reference;
    for (int r = 0; r < kRounds; ++r) {
        double t0 = Now();
        for (int i = 0; i < kBlocks; ++i)
            blocks[i] = Mem_Alloc(sizeof(tEVENT));
        for (int i = 0; i < kBlocks; ++i)
            Mem_Free(blocks[i]);
        ours.push_back((Now() - t0) / kBlocks);
        t0 = Now();
        for (int i = 0; i < kBlocks; ++i)
            blocks[i] = std::calloc(1, sizeof(tEVENT));
        for (int i = 0; i < kBlocks; ++i)
            std::free(blocks[i]);
        reference.push_back((Now() - t0) / kBlocks);
    }
    ReportRatio("Mem_Alloc + Mem_Free", Median(ours), Median(reference), "calloc + free", 2.0);
}

// free() of as many blocks of the sizes an event of the first project holds, in the order made.
double FreeReference(int events)
{
    std::vector<void*> blocks;
    blocks.reserve(static_cast<size_t>(events) * 3);
    for (int i = 0; i < events; ++i) {
        blocks.push_back(std::calloc(1, sizeof(tEVENT)));
        blocks.push_back(std::calloc(1, sizeof(tAUDIOEVENTPROPS)));
        blocks.push_back(std::calloc(1, sizeof(tTAKE)));
    }
    double t0 = Now();
    for (void* p : blocks)
        std::free(p);
    return (Now() - t0) / events;
}

// 4 tracks of 250,000 events: the event at a time against a binary search over the same starts.
void BenchLongTracks()
{
    constexpr int kLongTracks = 4, kLongEvents = 250000, kLookups = 20000, kRounds = 9;
    tPROJECT* project = Project_Create();
    std::vector<tTRACK*> tracks;
    std::vector<std::vector<int64_t>> starts(kLongTracks);
    std::mt19937 random(777);
    double t0 = Now();
    for (int k = 0; k < kLongTracks; ++k) {
        tTRACK* t = nullptr;
        Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr);
        tracks.push_back(t);
        int64_t start = 0;
        for (int i = 0; i < kLongEvents; ++i) {
            start += static_cast<int64_t>(random() % (2 * kSecond));
            tEVENT* e = nullptr;
            // Mostly apart, some overlapping their neighbours, a few long ones.
            int64_t length = (i % 97 == 0) ? 600 * kSecond : 1 + static_cast<int64_t>(random() % (3 * kSecond / 2));
            Event_CreateEmpty(&e, project, t, start, length);
        }
        for (int i = 0; i < kLongEvents; ++i)
            starts[k].push_back(Track_GetEvent(t, i)->nStart);
    }
    Report("build 4 x 250,000 (in order)", Now() - t0, kLongTracks * kLongEvents);
    std::vector<int64_t> times(kLookups);
    std::vector<int> which(kLookups);
    for (int i = 0; i < kLookups; ++i) {
        which[i] = static_cast<int>(random() % kLongTracks);
        times[i] = static_cast<int64_t>(random() % static_cast<uint32_t>(starts[which[i]].back() / 1000)) * 1000;
    }
    // The first search after the build makes each track's index.
    double t1 = Now();
    for (tTRACK* t : tracks)
        Track_FindOverlappingEvent(project, t, 0, 0, 1, nullptr);
    Report("first search after an edit", (Now() - t1) / kLongTracks, 1);
    std::vector<double> ours, reference, fromOn;
    int64_t sink = 0;
    for (int r = 0; r < kRounds; ++r) {
        double a = Now();
        int64_t overlap[2];
        for (int i = 0; i < kLookups; ++i)
            sink += Track_FindOverlappingEvent(project, tracks[which[i]], 0, times[i], 1, overlap);
        double b = Now();
        for (int i = 0; i < kLookups; ++i) {
            const std::vector<int64_t>& s = starts[which[i]];
            sink += std::upper_bound(s.begin(), s.end(), times[i]) - s.begin();
        }
        double c = Now();
        for (int i = 0; i < kLookups; ++i)
            sink += Track_FindOverlappingEvent(project, tracks[which[i]], kLongEvents / 2, times[i], kSecond, overlap);
        double d = Now();
        ours.push_back((b - a) / kLookups);
        reference.push_back((c - b) / kLookups);
        fromOn.push_back((d - c) / kLookups);
    }
    ReportRatio("event at a time", Median(ours), Median(reference), "sorted vector", 2.0);
    ReportRatio("event in a range, from the middle", Median(fromOn), Median(reference), "sorted vector", 2.0);
    if (sink == 42)
        std::printf("\n");
    Project_Destroy(project);
}

// The project length after one edit: an event of a random track moved a little, then the length
// update (the segments the move touched cut again), against a scan of a sorted vector of every
// event's start and end for the latest end; medians of interleaved rounds.
void BenchLengthAfterEdit(tPROJECT* project, std::vector<tTRACK*>& tracks, std::mt19937& random)
{
    constexpr int kRounds = 15;
    struct tSPAN {
        int64_t start, end;
    };
    std::vector<tSPAN> spans;
    for (tTRACK* t : tracks)
        for (int32_t i = 0; i < Track_GetEventCount(t); ++i) {
            const tEVENT* e = Track_GetEvent(t, i);
            spans.push_back({e->nStart, e->nStart + e->nLength});
        }
    std::sort(spans.begin(), spans.end(), [](const tSPAN& a, const tSPAN& b) { return a.start < b.start; });
    Project_UpdateLength(project, 0, 0);
    std::vector<double> ours, whole, reference;
    int64_t sink = 0;
    for (int r = 0; r < kRounds; ++r) {
        // A move, then the same move with its track flagged whole (as every edit once did).
        for (int k = 0; k < 2; ++k) {
            tTRACK* t = nullptr;
            int32_t index = 0;
            tEVENT* e = RandomEvent(random, tracks, &t, &index);
            Event_SetStart(project, e, std::max<int64_t>(0, e->nStart + (r % 2 ? kSecond / 4 : -kSecond / 4)),
                           &index, 0);
            if (k)
                t->dwFlags |= TRKF_CONTENTCHANGED;
            double a = Now();
            Project_UpdateLength(project, 0, 0);
            (k ? whole : ours).push_back(Now() - a);
        }
        double b = Now();
        int64_t latest = 0;
        for (const tSPAN& s : spans)
            latest = std::max(latest, s.end);
        reference.push_back(Now() - b);
        sink += latest + Project_GetLength(project);
    }
    std::printf("%-34s %zu events on %zu tracks\n", "project length after one edit", spans.size(), tracks.size());
    ReportRatio("length update after a move", Median(ours), Median(reference), "scan of a sorted vector", 2.0);
    ReportRatio("the same, its track cut whole", Median(whole), Median(reference), "scan of a sorted vector", 2.0);
    if (sink == 42)
        std::printf("\n");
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
    BenchLengthAfterEdit(project, tracks, random);

    bool sorted = true;
    int remaining = 0;
    for (tTRACK* t : tracks) {
        sorted = sorted && Track_IsSorted(t);
        remaining += Track_GetEventCount(t);
    }
    std::printf("%-34s %d events, %s, media uses %d\n", "after the edits", remaining,
                sorted ? "sorted" : "NOT SORTED", MediaPool_GetUseCount(&project->mediaPool, media));

    double freeBefore = FreeReference(remaining);
    double t5 = Now();
    {
        // Where the destroy spends its time, when TOVIN_BENCH_SAMPLES names a file.
        CBenchSampler sampler;
        Project_Destroy(project);
    }
    double destroyed = (Now() - t5) / remaining;
    // A worker gives the records' pages back after the destroy has returned.
    RecordPool_WaitForReleases();
    double pagesBack = (Now() - t5) / remaining;
    double freeAfter = FreeReference(remaining);
    Report("destroy", destroyed * remaining, remaining);
    ReportRatio("destroy per event", destroyed, (freeBefore + freeAfter) / 2, "free() x3", 3.0);
    ReportRatio("destroy, pages back to the system", pagesBack, (freeBefore + freeAfter) / 2, "free() x3", 3.0);
    std::printf("%-34s %d\n", "records left after destroy", Mem_GetLiveCount() - blocksBefore);
    BenchAllocator();
    BenchLongTracks();
    return sorted ? 0 : 1;
}
