// Writes and reads a project of 100,000 events (each with a take) on 20 audio tracks that use
// 1,000 media files, and prints the speed of each direction in MB/s of project file (the best of
// three runs). The read is timed twice: with every media file opened again, and with the media
// files gone, which leaves the container's own work. Arguments: event count, runs.
#include "bench/bench_clock.h"
#include "bench/bench_wav.h"
#include <windows.h>

#include "framework/mem.h"
#include "media/media.h"
#include "model/event.h"
#include "include/prefs.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "persist/persist.h"
#include "model/app_state.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int kTracks = 20;
static int kEvents = 100000;
constexpr int kMedia = 1000;
static int kRuns = 3;
constexpr int64_t kSecond = 10000000;

uint64_t FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a))
        return 0;
    return (static_cast<uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

NKRESULT Save(tPROJECT* p, const std::wstring& path, double* seconds)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    CFileHandleStream* s = FileStream_Construct(nullptr);
    FileStream_SetHandle(s, h);
    double t0 = Now();
    NKRESULT hr = ProjectFile_Write(h, FileStream_AsIStream(s), p, 0, nullptr);
    FlushFileBuffers(h);
    *seconds = Now() - t0;
    FileStream_AsIStream(s)->Release();
    CloseHandle(h);
    return hr;
}

NKRESULT Load(const std::wstring& path, tPROJECT** out, double* seconds)
{
    tPROJECT* p = Project_Create();
    Project_SetPathName(p, path.c_str());
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    CFileHandleStream* s = FileStream_Construct(nullptr);
    FileStream_SetHandle(s, h);
    double t0 = Now();
    NKRESULT hr = ProjectFile_Read(h, FileStream_AsIStream(s), p, nullptr, nullptr, nullptr);
    *seconds = Now() - t0;
    FileStream_AsIStream(s)->Release();
    CloseHandle(h);
    *out = p;
    return hr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        kEvents = atoi(argv[1]);
    if (argc > 2)
        kRuns = atoi(argv[2]);
    g_Prefs = g_DefaultPrefs;
    g_UIThreadId = GetCurrentThreadId();
    MediaPool_GetAppPool();

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"tovin_bench_persist";
    CreateDirectoryW(folder.c_str(), nullptr);

    tPROJECT* project = Project_Create();
    std::vector<tMEDIA*> media;
    for (int i = 0; i < kMedia; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"\\clip%04d.wav", i);
        std::wstring path = folder + name;
        WriteWav(path);
        tMEDIA* m = nullptr;
        MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &m, 0, nullptr);
        media.push_back(m);
    }
    std::vector<tTRACK*> tracks;
    for (int t = 0; t < kTracks; ++t) {
        tTRACK* track = nullptr;
        wchar_t name[32];
        swprintf(name, 32, L"Track %d", t + 1);
        Track_Create(&track, project, TRACKTYPE_AUDIO, -1, name);
        tracks.push_back(track);
    }
    for (int i = 0; i < kEvents; ++i) {
        tTRACK* track = tracks[i % kTracks];
        int64_t start = static_cast<int64_t>(i / kTracks) * kSecond;
        wchar_t name[32];
        swprintf(name, 32, L"Event %d", i);
        tEVENT* e = nullptr;
        Event_Create(&e, project, track, TRACKTYPE_AUDIO, start, name, kSecond / 2);
        e->nLength = kSecond / 2;
        tTAKE source = {};
        source.nLength = kSecond / 2;
        Event_AddTake(project, e, media[i % kMedia], &source, 0, 1, 1);
    }

    std::wstring path = folder + L"\\bench.tov";
    double best = 1e30;
    for (int r = 0; r < kRuns; ++r) {
        double s = 0;
        NKRESULT hr = Save(project, path, &s);
        if (NK_FAILED(hr)) {
            std::printf("write failed: 0x%08lX\n", static_cast<unsigned long>(hr));
            return 1;
        }
        best = s < best ? s : best;
    }
    uint64_t bytes = FileSize(path);
    double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("project file: %.1f MB, %d events, %d media, %d tracks\n", mb, kEvents, kMedia, kTracks);
    std::printf("write: %.3f s, %.1f MB/s\n", best, mb / best);

    // A read into a new project opens every media file again.
    double whole = 1e30;
    for (int r = 0; r < kRuns; ++r) {
        tPROJECT* loaded = nullptr;
        double s = 0;
        NKRESULT hr = Load(path, &loaded, &s);
        if (NK_FAILED(hr)) {
            std::printf("read failed: 0x%08lX\n", static_cast<unsigned long>(hr));
            return 1;
        }
        whole = s < whole ? s : whole;
        if (r == 0 && Track_GetEventCount(*static_cast<tTRACK**>(NkList_GetItemAddress(loaded->pTracks, 0))) !=
                          kEvents / kTracks)
            std::printf("read back the wrong number of events\n");
        Project_Destroy(loaded);
    }
    std::printf("read: %.3f s, %.1f MB/s (with %d media files opened)\n", whole, mb / whole, kMedia);

    Project_Destroy(project);
    MediaPool_CloseAppPool();
    for (int i = 0; i < kMedia; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"\\clip%04d.wav", i);
        DeleteFileW((folder + name).c_str());
    }
    // The container alone: the media files are gone, so each media record stays offline at once.
    double container = 1e30;
    for (int r = 0; r < kRuns; ++r) {
        tPROJECT* loaded = nullptr;
        double s = 0;
        Load(path, &loaded, &s);
        container = s < container ? s : container;
        Project_Destroy(loaded);
    }
    std::printf("read: %.3f s, %.1f MB/s (media files missing)\n", container, mb / container);
    std::printf("media opening: %.3f s, %.3f ms per file\n", whole - container, (whole - container) * 1000.0 / kMedia);
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
    return 0;
}
