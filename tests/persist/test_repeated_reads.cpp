// Reading and closing the same large project again and again holds the process where it was: its
// private bytes and its kernel handles.
#include "framework/parallel.h"
#include "persist_fixture.h"

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "model/record_pool.h"

namespace {

using namespace persisttest;

struct tUSE {
    uint64_t privateBytes = 0;
    DWORD handles = 0;
};

// The process's kernel handles. Where the system does not count them for a process (Wine), they are
// counted in the system's list of handles.
DWORD HandleCount()
{
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count)
        return count;
    struct tENTRY {
        ULONG pid;
        UCHAR type, flags;
        USHORT value;
        PVOID object;
        ULONG access;
    };
    typedef LONG(WINAPI * PFNQUERY)(ULONG, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<PFNQUERY>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return 0;
    constexpr ULONG kSystemHandleInformation = 16;
    constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
    std::vector<uint8_t> buffer(1 << 20);
    ULONG needed = 0;
    LONG status;
    while ((status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) ==
           kInfoLengthMismatch)
        buffer.resize(buffer.size() * 2);
    if (status < 0)
        return 0;
    const ULONG entries = *reinterpret_cast<const ULONG*>(buffer.data());
    const tENTRY* e = reinterpret_cast<const tENTRY*>(buffer.data() + sizeof(ULONG_PTR));
    for (ULONG i = 0; i < entries; ++i)
        if (e[i].pid == GetCurrentProcessId())
            ++count;
    return count;
}

// What the process holds once the pages of closed projects are back with the system. Where the system
// does not tell private bytes apart (Wine), its resident anonymous pages stand for them.
tUSE Use()
{
    RecordPool_WaitForReleases();
    tUSE use;
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                sizeof counters))
        use.privateBytes = counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
    use.handles = HandleCount();
    return use;
}

// What the process holds once the blocks kept ready for the next large read have gone back too (a
// couple of seconds after the last one).
tUSE Settled()
{
    for (DWORD began = GetTickCount(); RecordPool_GetReadyBytes() && GetTickCount() - began < 30000;)
        Sleep(20);
    EXPECT_EQ(0u, RecordPool_GetReadyBytes()) << "the ready blocks were kept";
    return Use();
}

class RepeatedReadsTest : public PersistTest {};

// A project of 100,000 events read and closed 101 times, each read made while the last project is
// still open (as File Open does): after the first read the private bytes stay where they were, and
// the handles are the ones the process had before it (with its media open once already).
TEST_F(RepeatedReadsTest, AHundredReadsAndClosesOfALargeProjectKeepNothing)
{
    constexpr int kTracks = 20;
    constexpr int kEventsPerTrack = 5000;
    constexpr int kReads = 100;
    // The heap's free lists and the system's count of resident pages drift by a few megabytes over
    // the run on a busy machine; a record kept per event would be megabytes for every read.
    constexpr uint64_t kTolerance = 12u << 20;
    fixtures::WavSpec spec;
    spec.frames = 4410;
    const std::wstring wav = dir.Path(L"clip.wav");
    fixtures::WriteWav(wav, spec);
    const std::wstring path = dir.Path(L"large.tov");
    auto build = [&](int tracks, int events) {
        tPROJECT* built = NewEmptyProject();
        ASSERT_NE(nullptr, built);
        tMEDIA* media = OpenMedia(built, wav);
        ASSERT_NE(nullptr, media);
        for (int t = 0; t < tracks; ++t) {
            tTRACK* track = AddTrack(built, TRACKTYPE_AUDIO, nullptr);
            ASSERT_NE(nullptr, track);
            for (int i = 0; i < events; ++i) {
                tEVENT* e = AddEvent(built, track, static_cast<int64_t>(i) * 1000000, 500000, nullptr);
                ASSERT_NE(nullptr, e);
                AddTake(built, e, media, 0, 500000, nullptr, 1);
            }
        }
        ASSERT_EQ(NK_S_OK, Project_WriteFile(built, path.c_str()));
        Project_Destroy(built);
        MediaPool_RemoveUnused(MediaPool_GetAppPool());
    };
    auto read = [&](tPROJECT** out, int32_t expected) {
        uint32_t version = 0;
        ASSERT_TRUE(NK_SUCCEEDED(Project_ReadFile(path.c_str(), out, &version)));
        int32_t events = 0;
        for (int32_t t = 0; t < (*out)->pTracks->nCount; ++t)
            events += Track_GetEventCount(*static_cast<tTRACK**>(NkList_GetItemAddress((*out)->pTracks, t)));
        ASSERT_EQ(expected, events);
    };
    // A small project made, read and closed first: what opening media keeps for the run is counted.
    ASSERT_NO_FATAL_FAILURE(build(1, 1));
    tPROJECT* open = nullptr;
    ASSERT_NO_FATAL_FAILURE(read(&open, 1));
    Project_Destroy(open);
    MediaPool_RemoveUnused(MediaPool_GetAppPool());
    // The program's band threads, which a big read works on too, live for the run (a job makes
    // what their waits keep).
    std::atomic<int32_t> bands{0};
    for (int i = 0; i < 4; ++i)
        Parallel_ForBands(64, 1 << 20, [&](int32_t, int32_t) {
            bands.fetch_add(1);
            Sleep(1);
        });
    ASSERT_GT(bands.load(), 0);
    const tUSE before = Settled();
    ASSERT_GT(before.privateBytes, 0u);
    ASSERT_GT(before.handles, 0u);

    // The large one; its first read, and one more while it is open: the peak of two open projects.
    ASSERT_NO_FATAL_FAILURE(build(kTracks, kEventsPerTrack));
    tPROJECT* next = nullptr;
    ASSERT_NO_FATAL_FAILURE(read(&open, kTracks * kEventsPerTrack));
    ASSERT_NO_FATAL_FAILURE(read(&next, kTracks * kEventsPerTrack));
    Project_Destroy(open);
    Project_Destroy(next);
    MediaPool_RemoveUnused(MediaPool_GetAppPool());
    const tUSE first = Settled();

    open = nullptr;
    for (int i = 0; i < kReads; ++i) {
        next = nullptr;
        ASSERT_NO_FATAL_FAILURE(read(&next, kTracks * kEventsPerTrack));
        if (open)
            Project_Destroy(open);
        open = next;
    }
    Project_Destroy(open);
    MediaPool_RemoveUnused(MediaPool_GetAppPool());
    const tUSE after = Settled();

    EXPECT_EQ(before.handles, first.handles) << "the first large read kept a kernel handle";
    EXPECT_EQ(first.handles, after.handles) << "the reads kept kernel handles";
    EXPECT_LE(after.privateBytes, first.privateBytes + kTolerance)
        << (after.privateBytes - first.privateBytes) / 1024 << " KB more after " << kReads << " reads";
}

// Large hostile projects, each of another shape, read and closed one after the other: one track of
// 100,000 events in order, in reverse, all at time 0, and 20,000 events each with a take. After
// each close (its pages back from the worker that frees them) the private bytes are back where they
// were before the first large read: the blocks kept ready for a next large read go with the close
// (they once stayed, 8 MB, until the worker had been idle for two seconds).
TEST_F(RepeatedReadsTest, ARunOfDifferentLargeProjectsGivesBackWhatEachRead)
{
    constexpr int kEvents = 100000;
    constexpr int kTakeEvents = 20000;
    constexpr int kRounds = 3;
    // The heap's free lists and the count of resident pages drift by a few megabytes on a busy
    // machine; a read's records are tens of megabytes.
    constexpr uint64_t kTolerance = 6u << 20;
    fixtures::WavSpec spec;
    spec.frames = 4410;
    const std::wstring wav = dir.Path(L"clip.wav");
    fixtures::WriteWav(wav, spec);
    enum { kInOrder, kReversed, kAtZero, kTakes };
    auto build = [&](int shape, const std::wstring& path) {
        tPROJECT* built = NewEmptyProject();
        ASSERT_NE(nullptr, built);
        tMEDIA* media = shape == kTakes ? OpenMedia(built, wav) : nullptr;
        tTRACK* track = AddTrack(built, TRACKTYPE_AUDIO, nullptr);
        ASSERT_NE(nullptr, track);
        const int events = shape == kTakes ? kTakeEvents : kEvents;
        for (int i = 0; i < events; ++i) {
            const int64_t start = shape == kAtZero ? 0 : static_cast<int64_t>(i) * 1000000;
            tEVENT* e = AddEvent(built, track, start, 500000, nullptr);
            ASSERT_NE(nullptr, e);
            if (media)
                AddTake(built, e, media, 0, 500000, nullptr, 1);
        }
        // The file lists them last first, as the track never keeps them.
        if (shape == kReversed) {
            tEVENT** items = static_cast<tEVENT**>(track->pEvents->pItems);
            std::reverse(items, items + track->pEvents->nCount);
        }
        ASSERT_EQ(NK_S_OK, Project_WriteFile(built, path.c_str()));
        Project_Destroy(built);
        MediaPool_RemoveUnused(MediaPool_GetAppPool());
    };
    const std::wstring paths[] = {dir.Path(L"in-order.tov"), dir.Path(L"reversed.tov"), dir.Path(L"at-zero.tov"),
                                  dir.Path(L"takes.tov")};
    for (int shape = kInOrder; shape <= kTakes; ++shape)
        ASSERT_NO_FATAL_FAILURE(build(shape, paths[shape]));
    auto readOne = [&](int shape) {
        tPROJECT* read = nullptr;
        uint32_t version = 0;
        ASSERT_TRUE(NK_SUCCEEDED(Project_ReadFile(paths[shape].c_str(), &read, &version)));
        ASSERT_EQ(1, read->pTracks->nCount);
        EXPECT_EQ(shape == kTakes ? kTakeEvents : kEvents,
                  Track_GetEventCount(*static_cast<tTRACK**>(NkList_GetItemAddress(read->pTracks, 0))));
        Project_Destroy(read);
        MediaPool_RemoveUnused(MediaPool_GetAppPool());
    };
    // What opening the media keeps for the run, and the band threads, are counted before.
    {
        tPROJECT* small = NewEmptyProject();
        ASSERT_NE(nullptr, small);
        ASSERT_NE(nullptr, OpenMedia(small, wav));
        Project_Destroy(small);
        MediaPool_RemoveUnused(MediaPool_GetAppPool());
    }
    std::atomic<int32_t> bands{0};
    for (int i = 0; i < 4; ++i)
        Parallel_ForBands(64, 1 << 20, [&](int32_t, int32_t) {
            bands.fetch_add(1);
            Sleep(1);
        });
    const tUSE before = Settled();
    std::string seen;
    uint64_t most = before.privateBytes;
    for (int round = 0; round < kRounds; ++round) {
        for (int shape = kInOrder; shape <= kTakes; ++shape) {
            ASSERT_NO_FATAL_FAILURE(readOne(shape));
            // Once its pages are back (a worker gives them back after the close), without waiting
            // for the ready blocks' idle time: the close gives those back too.
            const uint64_t now = Use().privateBytes;
            most = std::max(most, now);
            seen += " " + std::to_string((static_cast<int64_t>(now) - static_cast<int64_t>(before.privateBytes)) / 1024);
        }
    }
    const tUSE after = Settled();
    EXPECT_LE(most, before.privateBytes + kTolerance)
        << (most - before.privateBytes) / 1024 << " KB more at most; after each read, KB:" << seen;
    EXPECT_EQ(before.handles, after.handles) << "the reads kept kernel handles";
}

} // namespace
