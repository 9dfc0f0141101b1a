// Opens and saves a project of 64 tracks of 2,000 events each, with 4,000 media files and 200
// envelopes of 1,000 points, through the same calls File Open and File Save use, and copies the
// saved file's bytes plainly in the same run: seconds and MB/s of each, and the ratio to the copy.
#include "bench/bench_clock.h"
#include "bench/bench_files.h"
#include "bench/bench_large_project.h"
#include "bench/bench_media.h"
#include <windows.h>

#include "framework/mem.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "persist/persist.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kTracks = kLargeTracks;
constexpr int kEventsPerTrack = kLargeEventsPerTrack;
constexpr int kMedia = kLargeMedia;
constexpr int kEnvelopes = kLargeEnvelopes;
constexpr int kPoints = kLargePoints;
constexpr int kRuns = 3;
constexpr int64_t kSecond = 10000000;

// The I/O floor: read the file whole and write it to another, flushed as a save is.
double PlainCopy(const std::wstring& from, const std::wstring& to)
{
    double t0 = Now();
    HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<uint8_t> buffer(1 << 20);
    DWORD got = 0;
    while (ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got) {
        DWORD put = 0;
        WriteFile(out, buffer.data(), got, &put, nullptr);
    }
    FlushFileBuffers(out);
    CloseHandle(in);
    CloseHandle(out);
    return Now() - t0;
}

void Print(const char* what, double seconds, double mb, double floor)
{
    std::printf("  %-28s %8.3f s  %8.1f MB/s  %6.1fx the plain copy\n", what, seconds, mb / seconds,
                floor > 0 ? seconds / floor : 0.0);
}

} // namespace

int main()
{
    g_Prefs = g_DefaultPrefs;
    g_UIThreadId = GetCurrentThreadId();
    MediaPool_GetAppPool();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"tovin_bench_open";
    CreateDirectoryW(folder.c_str(), nullptr);
    tPROJECT* project = MakeLargeProject(folder);
    std::wstring path = folder + L"\\bench.tov";
    std::wstring copy = folder + L"\\copy.tov";

    double save = 1e30, open = 1e30, plain = 1e30;
    for (int r = 0; r < kRuns; ++r) {
        double t0 = Now();
        NKRESULT hr = Project_WriteFile(project, path.c_str());
        double s = Now() - t0;
        if (NK_FAILED(hr)) {
            std::printf("save failed: 0x%08lX\n", static_cast<unsigned long>(hr));
            return 1;
        }
        save = s < save ? s : save;
        tPROJECT* loaded = nullptr;
        t0 = Now();
        hr = Project_ReadFile(path.c_str(), &loaded, nullptr);
        s = Now() - t0;
        if (NK_FAILED(hr)) {
            std::printf("open failed: 0x%08lX\n", static_cast<unsigned long>(hr));
            return 1;
        }
        open = s < open ? s : open;
        Project_Destroy(loaded, 1);
        s = PlainCopy(path, copy);
        plain = s < plain ? s : plain;
    }
    double mb = static_cast<double>(FileSize(path)) / (1024.0 * 1024.0);
    std::printf("project of %d tracks x %d events, %d media, %d envelopes of %d points: %.1f MB\n", kTracks,
                kEventsPerTrack, kMedia, kEnvelopes, kPoints, mb);
    Print("plain copy (the I/O floor)", plain, mb, plain);
    Print("save (File Save)", save, mb, plain);
    Print("open (File Open)", open, mb, plain);
    Project_Destroy(project, 1);
    DeleteFileW(copy.c_str());
    DeleteFileW(path.c_str());
    return 0;
}
