// Peaks of long audio and projects whose peaks lie on disk, through the calls the timeline makes.
//   bench_peaks <folder>: writes <folder>\in.wav (10 hours of 16-bit mono at 44.1 kHz, each second
//     a sine of its own level), builds its peak file as an opened media does and prints the seconds;
//     then opens a project of 64 media with their peak files on disk and without them.
//   bench_peaks --projects <folder>: the projects alone.
//   bench_peaks --compare <folder> <first> <raw>: the peaks read back from the peak file against
//     the 16-bit samples of the stretch from frame <first> that another decoder wrote to <raw>, one
//     entry per column; prints the cells that differ.
#include "bench/bench_clock.h"
#include "bench/bench_wav.h"
#include <windows.h>

#include "include/prefs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "persist/persist.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 10 * 3600;
constexpr int kProjectMedia = 64;
constexpr uint32_t kProjectSeconds = 60;
constexpr int kRuns = 3;

// The level of second n: spread over the whole range, never silent.
int32_t LevelOf(uint32_t second)
{
    return 1000 + static_cast<int32_t>((second * 7919u) % 31000u);
}

bool WriteSines(const std::wstring& path, uint32_t seconds)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    const std::vector<uint8_t> header = Bench_WavHeader(kRate, 1, 16, seconds * kRate);
    bool ok = Bench_WriteAll(f, header.data(), header.size());
    // 441 Hz: a whole number of periods in every second.
    std::vector<float> unit(kRate);
    for (uint32_t i = 0; i < kRate; ++i)
        unit[i] = static_cast<float>(std::sin(2.0 * 3.14159265358979 * 441.0 * i / kRate));
    std::vector<int16_t> block(static_cast<size_t>(kRate) * 20);
    for (uint32_t s = 0; ok && s < seconds; s += 20) {
        const uint32_t n = seconds - s < 20 ? seconds - s : 20;
        for (uint32_t k = 0; k < n; ++k) {
            const float level = static_cast<float>(LevelOf(s + k));
            int16_t* out = &block[static_cast<size_t>(k) * kRate];
            for (uint32_t i = 0; i < kRate; ++i)
                out[i] = static_cast<int16_t>(std::lrintf(unit[i] * level));
        }
        ok = Bench_WriteAll(f, block.data(), static_cast<size_t>(n) * kRate * 2);
    }
    CloseHandle(f);
    return ok;
}

tMEDIASTREAM* AudioOf(tMEDIA* m)
{
    return m ? Media_FindStream(m, MEDIASTREAM_AUDIO) : nullptr;
}

// Takes over the stream's finished build, waiting for it.
bool WaitForPeaks(tMEDIASTREAM* s)
{
    while (s && !s->audio.pPeaks) {
        if (Stream_StartPeakBuilding(s) == 1)
            return false;
        if (!s->audio.pPeaks)
            Sleep(1);
    }
    return s != nullptr;
}

void DeletePeakFile(const std::wstring& media)
{
    DeleteFileW((media + L".nkk").c_str());
}

// Opens the long file as the pool does, makes its peaks and lets the media go; seconds, or < 0.
double BuildLong(const std::wstring& path, bool* fromFile)
{
    const double t0 = Now();
    tMEDIA* m = nullptr;
    if (NK_FAILED(Media_Open(path.c_str(), &m, nullptr)))
        return -1;
    tMEDIASTREAM* s = AudioOf(m);
    const bool ok = WaitForPeaks(s);
    const double t = Now() - t0;
    if (ok)
        *fromFile = Stream_PeaksReadFromFile(s);
    Media_Destroy(m);
    return ok ? t : -1;
}

// The whole file's peak and the level of a few seconds, from the peaks.
bool CheckLevels(const std::wstring& path)
{
    tMEDIA* m = nullptr;
    if (NK_FAILED(Media_Open(path.c_str(), &m, nullptr)))
        return false;
    tMEDIASTREAM* s = AudioOf(m);
    bool ok = WaitForPeaks(s) && Stream_PeaksReadFromFile(s);
    int16_t all[2] = {0, 0};
    ok = ok && Stream_GetPeakColumns(s, 0, s->audio.nSampleCount, all, 1) == 1;
    int32_t loudest = 0;
    for (uint32_t k = 0; k < kSeconds; ++k)
        loudest = LevelOf(k) > loudest ? LevelOf(k) : loudest;
    if (ok && (all[1] < loudest - 2 || all[1] > loudest)) {
        std::printf("whole file: peak %d, written %d\n", all[1], loudest);
        ok = false;
    }
    Media_Destroy(m);
    return ok;
}

int Compare(const std::wstring& folder, int64_t first, const std::wstring& rawPath)
{
    HANDLE f = CreateFileW(rawPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        std::printf("cannot read %ls\n", rawPath.c_str());
        return 1;
    }
    LARGE_INTEGER size;
    GetFileSizeEx(f, &size);
    std::vector<int16_t> raw(static_cast<size_t>(size.QuadPart / 2));
    DWORD got = 0;
    ReadFile(f, raw.data(), static_cast<DWORD>(raw.size() * 2), &got, nullptr);
    CloseHandle(f);
    const int entry = 256;   // the frames of one entry at "Normal Peak Ratio" 1
    const int columns = static_cast<int>(raw.size() / entry);
    tMEDIA* m = nullptr;
    const std::wstring path = folder + L"\\in.wav";
    if (columns <= 0 || first % entry || NK_FAILED(Media_Open(path.c_str(), &m, nullptr))) {
        std::printf("nothing to compare\n");
        return 1;
    }
    tMEDIASTREAM* s = AudioOf(m);
    std::vector<int16_t> cells(static_cast<size_t>(columns) * 2);
    const bool read = WaitForPeaks(s) && Stream_PeaksReadFromFile(s) &&
                      Stream_GetPeakColumns(s, first, static_cast<int64_t>(columns) * entry, cells.data(), columns) ==
                          columns;
    Media_Destroy(m);
    if (!read) {
        std::printf("the peak file was not read back\n");
        return 1;
    }
    int differ = 0;
    for (int c = 0; c < columns; ++c) {
        int16_t lo = INT16_MAX, hi = INT16_MIN;
        for (int i = 0; i < entry; ++i) {
            const int16_t v = raw[static_cast<size_t>(c) * entry + i];
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        differ += cells[2 * c] != lo || cells[2 * c + 1] != hi;
    }
    std::printf("entries_compared %d\nentries_differing %d\n", columns, differ);
    return differ ? 1 : 0;
}

struct tCOLLECT {
    std::vector<tMEDIA*> media;
};

void CollectMedia(tTAKE* take, void* context)
{
    if (take->pMedia)
        static_cast<tCOLLECT*>(context)->media.push_back(take->pMedia);
}

// Opens the project and waits until every waveform can be drawn: the open alone, and up to the
// last peaks; false when something failed.
bool OpenProject(const std::wstring& path, tPROJECT** out, double* open, double* ready)
{
    const double t0 = Now();
    if (NK_FAILED(Project_ReadFile(path.c_str(), out, nullptr)))
        return false;
    *open = Now() - t0;
    tCOLLECT c;
    Project_ForEachTake(*out, CollectMedia, &c);
    for (tMEDIA* m : c.media)
        Media_BuildMissingPeaks(m);
    bool ok = c.media.size() == kProjectMedia;
    for (tMEDIA* m : c.media)
        ok = WaitForPeaks(AudioOf(m)) && ok;
    *ready = Now() - t0;
    return ok;
}

bool MakeProject(const std::wstring& folder, std::vector<std::wstring>* files, std::wstring* path)
{
    tPROJECT* p = Project_Create();
    tTRACK* track = nullptr;
    if (!p || NK_FAILED(Track_Create(&track, p, TRACKTYPE_AUDIO, -1, L"Takes")))
        return false;
    for (int i = 0; i < kProjectMedia; ++i) {
        const std::wstring file = folder + L"\\take" + std::to_wstring(i) + L".wav";
        files->push_back(file);
        tMEDIA* m = nullptr;
        tEVENT* e = nullptr;
        const int64_t length = static_cast<int64_t>(kProjectSeconds) * 10000000;
        if (!WriteSines(file, kProjectSeconds) ||
            NK_FAILED(MediaPool_FindOrOpen(&p->mediaPool, file.c_str(), &m, 0, nullptr)) ||
            NK_FAILED(Event_Create(&e, p, track, TRACKTYPE_AUDIO, i * length, L"take", length)) ||
            NK_FAILED(Event_AddTake(p, e, m, nullptr, 0, 1, 1)))
            return false;
    }
    *path = folder + L"\\takes.tov";
    const bool ok = NK_SUCCEEDED(Project_WriteFile(p, path->c_str()));
    Project_Destroy(p, 1);
    MediaPool_RemoveUnused(MediaPool_GetAppPool());
    return ok;
}

struct tTIMES {
    double open = 1e30, ready = 1e30;
    void Take(double o, double r)
    {
        open = o < open ? o : open;
        ready = r < ready ? r : ready;
    }
};

int Projects(const std::wstring& folder)
{
    std::vector<std::wstring> files;
    std::wstring path;
    if (!MakeProject(folder, &files, &path)) {
        std::printf("the project could not be made\n");
        return 1;
    }
    // A project opens its own records of its media, so the peaks it had in memory before are made
    // again on every open: from the peak files beside the media, or from the samples without them.
    // The open itself never waits for them (they are made on the peak worker).
    tTIMES disk, anew;
    for (int r = 0; r < kRuns; ++r) {
        double o = 0, d = 0;
        tPROJECT* p = nullptr;
        for (const std::wstring& f : files)
            DeletePeakFile(f);
        if (!OpenProject(path, &p, &o, &d))
            return std::printf("open failed\n"), 1;
        anew.Take(o, d);
        Project_Destroy(p, 1);
        MediaPool_RemoveUnused(MediaPool_GetAppPool());
        if (!OpenProject(path, &p, &o, &d))
            return std::printf("open failed\n"), 1;
        disk.Take(o, d);
        Project_Destroy(p, 1);
        MediaPool_RemoveUnused(MediaPool_GetAppPool());
    }
    std::printf("project of %d media of %u s each, best of %d:\n", kProjectMedia, kProjectSeconds, kRuns);
    std::printf("  peak files on disk: open %.4f s, every waveform ready %.4f s\n", disk.open, disk.ready);
    std::printf("  no peak files:      open %.4f s, every waveform ready %.4f s\n", anew.open, anew.ready);
    std::printf("  open with peak files against without: %.2fx the time; the peaks of every media read from "
                "their files in %.4f s, %.3fx the time of building them\n",
                disk.open / anew.open, disk.ready - disk.open, (disk.ready - disk.open) / (anew.ready - anew.open));
    for (const std::wstring& f : files) {
        DeletePeakFile(f);
        DeleteFileW(f.c_str());
    }
    DeleteFileW(path.c_str());
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    g_Prefs = g_DefaultPrefs;
    g_Prefs.normalPeakRatio = 1.0f;
    g_Prefs.superPeakRatio = 4.0f;
    g_Prefs.tempFolder[0] = 0;
    g_UIThreadId = GetCurrentThreadId();
    MediaPool_GetAppPool();
    if (argc == 5 && wcscmp(argv[1], L"--compare") == 0)
        return Compare(argv[2], _wtoi64(argv[3]), argv[4]);
    if (argc == 3 && wcscmp(argv[1], L"--projects") == 0)
        return Projects(argv[2]);
    if (argc != 2) {
        std::printf("usage: bench_peaks <folder> | --projects <folder> | --compare <folder> <first frame> <raw s16le>\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    const std::wstring path = folder + L"\\in.wav";
    const double w0 = Now();
    if (!WriteSines(path, kSeconds)) {
        std::printf("cannot write %ls\n", path.c_str());
        return 1;
    }
    std::printf("in.wav: %u hours of 16-bit mono at %u Hz, %.2f GB, written in %.1f s\n", kSeconds / 3600, kRate,
                (44.0 + 2.0 * kSeconds * kRate) / 1073741824.0, Now() - w0);
    double best = 1e30, reread = 1e30;
    for (int r = 0; r < 2; ++r) {
        DeletePeakFile(path);
        bool fromFile = true;
        const double t = BuildLong(path, &fromFile);
        if (t < 0 || fromFile) {
            std::printf("the peaks were not built\n");
            return 1;
        }
        best = t < best ? t : best;
    }
    for (int r = 0; r < 2; ++r) {
        bool fromFile = false;
        const double t = BuildLong(path, &fromFile);
        if (t < 0 || !fromFile) {
            std::printf("the peak file was not read back\n");
            return 1;
        }
        reread = t < reread ? t : reread;
    }
    if (!CheckLevels(path))
        return 1;
    std::printf("peak file of in.wav read back in %.3f s\n", reread);
    std::printf("tovin_seconds %.4f\n", best);
    return Projects(folder);
}
