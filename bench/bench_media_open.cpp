// Where one media file's open spends its time: 1,000 silent clips, each step over all of them on
// this thread (medians of 5 runs, microseconds per file): the attributes by path, an open and close
// of the file, that plus a read of its head, the whole open of a media record (Media_OpenForRead
// and Media_OpenDetached, as a project's read makes them) and its destruction; then the detached
// opens and the plain open and head read on as many threads as a project's read uses for them
// (time from the first to the last, per file), and that plain work in its two steps: the opens
// alone, then the first read of each open file, alone (under Wine the first read of a handle fetches
// its descriptor from the system's server, one at a time per process: the floor under opening media
// never read). Last, an event made and closed on this thread: two plain calls to the system.
#include "bench/bench_clock.h"
#include "bench/bench_media.h"
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "media/media.h"
#include "media/media_detached.h"

namespace {

constexpr int kMedia = 1000;
constexpr int kRuns = 5;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F> double PerFile(F step)
{
    std::vector<double> runs;
    for (int r = 0; r < kRuns; ++r) {
        const double t0 = Now();
        for (int i = 0; i < kMedia; ++i)
            step(i);
        runs.push_back((Now() - t0) / kMedia * 1e6);
    }
    return Median(runs);
}

} // namespace

int main()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"tovin_bench_media_open";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::vector<std::wstring> paths;
    for (int i = 0; i < kMedia; ++i) {
        paths.push_back(SilentClipPath(folder, i));
        WriteSilentWav(paths.back(), 44100);
    }
    Media_GetFileIOManager();
    const double attributes = PerFile([&](int i) {
        WIN32_FILE_ATTRIBUTE_DATA a;
        GetFileAttributesExW(paths[i].c_str(), GetFileExInfoStandard, &a);
    });
    const double openClose = PerFile([&](int i) {
        HANDLE h = CreateFileW(paths[i].c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
        CloseHandle(h);
    });
    const double openRead = PerFile([&](int i) {
        HANDLE h = CreateFileW(paths[i].c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
        uint8_t head[4096];
        DWORD got = 0;
        LARGE_INTEGER zero = {};
        SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
        ReadFile(h, head, sizeof head, &got, nullptr);
        CloseHandle(h);
    });
    std::vector<tMEDIA*> media(kMedia);
    std::vector<double> opens, destroys, detachedOpens, detachedDestroys;
    for (int r = 0; r < kRuns; ++r) {
        double t0 = Now();
        for (int i = 0; i < kMedia; ++i)
            Media_OpenForRead(paths[i].c_str(), &media[i], nullptr);
        opens.push_back((Now() - t0) / kMedia * 1e6);
        t0 = Now();
        for (tMEDIA* m : media)
            Media_Destroy(m);
        destroys.push_back((Now() - t0) / kMedia * 1e6);
        t0 = Now();
        bool left = false;
        for (int i = 0; i < kMedia; ++i)
            Media_OpenDetached(paths[i].c_str(), &media[i], &left);
        detachedOpens.push_back((Now() - t0) / kMedia * 1e6);
        t0 = Now();
        for (tMEDIA* m : media)
            Media_Destroy(m);
        detachedDestroys.push_back((Now() - t0) / kMedia * 1e6);
    }
    const int threads = CMediaListOpener::s_MaxThreads > 0 ? CMediaListOpener::s_MaxThreads : 1;
    std::vector<double> parallelOpens, parallelReads;
    for (int r = 0; r < kRuns; ++r) {
        parallelOpens.push_back(Bench_OnMediaThreads(kMedia, [&](int i) {
                                    bool left = false;
                                    Media_OpenDetached(paths[i].c_str(), &media[i], &left);
                                }) /
                                kMedia * 1e6);
        for (tMEDIA* m : media)
            Media_Destroy(m);
        parallelReads.push_back(Bench_PlainMediaReads(folder, kMedia) / kMedia * 1e6);
    }
    // The plain open and first read apart, each on the threads.
    std::vector<double> splitOpens, splitReads;
    for (int r = 0; r < kRuns; ++r) {
        std::vector<HANDLE> handles(kMedia, INVALID_HANDLE_VALUE);
        auto onThreads = [&](auto step) { return Bench_OnMediaThreads(kMedia, step) / kMedia * 1e6; };
        splitOpens.push_back(onThreads([&](int i) {
            handles[i] = CreateFileW(paths[i].c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        }));
        splitReads.push_back(onThreads([&](int i) {
            uint8_t head[4096];
            DWORD got = 0;
            if (handles[i] != INVALID_HANDLE_VALUE)
                ReadFile(handles[i], head, sizeof head, &got, nullptr);
        }));
        for (HANDLE h : handles)
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
    }
    const double events = PerFile([&](int) { CloseHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr)); });
    std::printf("per media file, microseconds (medians of %d runs over %d files):\n", kRuns, kMedia);
    std::printf("  attributes by path            %8.1f\n", attributes);
    std::printf("  open and close                %8.1f\n", openClose);
    std::printf("  open, read the head, close    %8.1f\n", openRead);
    std::printf("  media record open             %8.1f (destroy %.1f)\n", Median(opens), Median(destroys));
    std::printf("  media record open, detached   %8.1f (destroy %.1f)\n", Median(detachedOpens),
                Median(detachedDestroys));
    std::printf("  on %d threads: detached open  %8.1f; open and head read %.1f\n", threads, Median(parallelOpens),
                Median(parallelReads));
    std::printf("  on %d threads: the opens alone %8.1f; the first reads alone %.1f\n", threads, Median(splitOpens),
                Median(splitReads));
    std::printf("  an event made and closed      %8.1f\n", events);
    return 0;
}
