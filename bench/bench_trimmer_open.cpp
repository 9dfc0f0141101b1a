// Times opening a 2-hour audio file as the Trimmer does once its peak file exists: the media opened
// in the pool, one bare row holding one event over the whole stream, and the first paint of the
// row's waveform from the peaks across a 1600-pixel track area showing the whole file.
//   bench_trimmer_open <folder>: writes <folder>\long.wav (2 hours of 16-bit mono at 44.1 kHz),
//   builds its peaks once (not timed), then opens and paints it five times and prints the
//   milliseconds of each step next to the 200 ms a user may wait.
#include "bench/bench_clock.h"
#include "bench/bench_trackview.h"
#include "bench/bench_wav.h"
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "include/media.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/event.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 2 * 3600;
constexpr int64_t kSecond = 10000000;
constexpr int kRuns = 5;

bool WriteLong(const std::wstring& path)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    const std::vector<uint8_t> header = Bench_WavHeader(kRate, 1, 16, kRate * kSeconds);
    bool ok = Bench_WriteAll(f, header.data(), header.size());
    std::vector<int16_t> second(kRate);
    for (uint32_t s = 0; ok && s < kSeconds; ++s) {
        // Each second a tone of its own level, so the waveform is never flat.
        const double level = 0.05 + 0.9 * ((s * 7919u) % 1000u) / 1000.0;
        for (uint32_t i = 0; i < kRate; ++i)
            second[i] = Bench_ToPcm16(level * std::sin(i * 2 * 3.14159265358979 * 440.0 / kRate));
        ok = Bench_WriteAll(f, second.data(), second.size() * 2);
    }
    CloseHandle(f);
    return ok;
}

bool WaitForPeaks(tMEDIA* media)
{
    const double until = Now() + 600;
    while (!Media_AllPeaksReady(media)) {
        if (Now() > until)
            return false;
        tMEDIASTREAM* s = Media_FindStream(media, MEDIASTREAM_AUDIO);
        if (s && Stream_StartPeakBuilding(s) == 1)
            return false;
        Sleep(1);
    }
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::printf("usage: bench_trimmer_open <folder>\n");
        return 2;
    }
    const std::wstring path = std::wstring(argv[1]) + L"\\long.wav";
    if (!WriteLong(path)) {
        std::printf("bench_trimmer_open: cannot write %ls\n", path.c_str());
        return 1;
    }
    // The peak file, as the first opening of the file makes it.
    {
        tMEDIA* m = nullptr;
        if (NK_FAILED(Media_Open(path.c_str(), &m, nullptr)) || !WaitForPeaks(m)) {
            std::printf("bench_trimmer_open: no peaks\n");
            return 1;
        }
        Media_Destroy(m);
    }
    tPROJECT* project = Project_Create();
    if (!project)
        return 1;
    const int64_t length = static_cast<int64_t>(kSeconds) * kSecond;
    HWND window = nullptr;
    tTRACKVIEW* view = BenchView_Create(project, length, length, 1600, 200, &window);
    if (!view)
        return 1;
    std::printf("bench_trimmer_open: a %u-second mono 44.1 kHz WAV with its peak file, in a 1600-pixel row\n",
                kSeconds);
    std::vector<double> opens, paints, totals;
    for (int run = 0; run < kRuns; ++run) {
        // A new project each time, so the file is opened, not found in a pool.
        if (run > 0) {
            view->project = nullptr;
            Project_Destroy(project);
            project = Project_Create();
            if (!project)
                return 1;
            view->project = project;
        }
        const double t0 = Now();
        tMEDIA* media = nullptr;
        tTRACK* row = nullptr;
        {
            CProjectLock lock(project, 1);
            if (NK_FAILED(MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &media, 0, nullptr)) || !media)
                return 1;
        }
        if (!WaitForPeaks(media))
            return 1;
        if (NK_FAILED(Track_Create(&row, project, TRACKTYPE_AUDIO, -1, L"Trimmer Audio")) || !row)
            return 1;
        row->nHeight = 190;
        {
            CProjectLock lock(project, 1);
            tEVENT* e = nullptr;
            tTAKE source = {};
            source.nLength = length;
            if (NK_FAILED(Event_CreateEmpty(&e, project, row, 0, length)) ||
                NK_FAILED(Event_AddTake(project, e, media, &source, 0, 1, 1)))
                return 1;
        }
        Project_UpdateLength(project, 1, 0);
        const double t1 = Now();
        const int before = view->paintCount;
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        BenchView_Pump();
        const double t2 = Now();
        if (view->paintCount == before)
            std::printf("bench_trimmer_open: the row was not painted\n");
        opens.push_back((t1 - t0) * 1000);
        paints.push_back((t2 - t1) * 1000);
        totals.push_back((t2 - t0) * 1000);
    }
    const double total = BenchView_Median(totals);
    std::printf("  open with peaks %.1f ms, first waveform paint %.1f ms, together %.1f ms (median of %d)\n",
                BenchView_Median(opens), BenchView_Median(paints), total, kRuns);
    std::printf("  against 200 ms: %.2fx of the limit, %s\n", total / 200.0, total < 200.0 ? "within" : "OVER");
    DeleteFileW(path.c_str());
    DeleteFileW((path + L".nkk").c_str());
    return total < 200.0 ? 0 : 1;
}
