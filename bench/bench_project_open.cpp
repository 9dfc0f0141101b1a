// File Open and File Save of a project of 64 tracks of 2,000 events each, with 4,000 media files and
// 200 envelopes of 1,000 points, once with plain events and once with events that carry second
// takes and volume envelopes (bench_large_project.h): as the user runs them (the frame, the job worker, the
// hand-back to the user-interface thread, the frame painted; bench_open_job.h) and as the
// container calls alone (Project_ReadFile, Project_WriteFile), next to one ReadFile and one
// WriteFile of the same bytes in the same runs (medians of interleaved runs). An open also reads
// the head of each of its 4,000 media files: the opens are held against a ReadFile of the project
// plus a plain open and 4 KB read of every one of those files, on as many threads as the open
// uses for them; also how many of its events the loader threads read. The saves write over the
// file the open read, with the preferences' backup of it: once right after the open, while the
// peaks it set building are made, and once they are built, the save then timed on its own as the
// WriteFile is (the goal's figure). Last, File Open of the same file again over the open project,
// whose media the program holds: no media file is opened before the paint, which leaves the
// open's own work.
#include "bench/bench_clock.h"
#include "bench/bench_files.h"
#include "bench/bench_large_project.h"
#include "bench/bench_media.h"
#include "bench/bench_open_job.h"
#include <windows.h>

#include "framework/mem.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/record_pool.h"
#include "persist/event_load.h"
#include "persist/persist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 5;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::vector<uint8_t> ReadAll(const std::wstring& path)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(FileSize(path)));
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD got = 0;
    ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(h);
    return bytes;
}

void Print(const char* what, double ours, double reference, double goal, double mb)
{
    std::printf("  %-48s %7.3f s (%6.1f MB/s) vs %7.3f s: ratio %6.2f", what, ours, mb / ours, reference,
                ours / reference);
    if (goal > 0)
        std::printf(" (goal at most %g)", goal);
    std::printf("\n");
}

bool Run(const std::wstring& folder, bool rich)
{
    tPROJECT* project = MakeLargeProject(folder, rich);
    const std::wstring path = folder + (rich ? L"\\rich.tov" : L"\\plain.tov");
    const std::wstring plain = folder + L"\\plain.bin";
    NKRESULT hr = Project_WriteFile(project, path.c_str());
    if (NK_FAILED(hr)) {
        std::printf("save failed: 0x%08lX\n", static_cast<unsigned long>(hr));
        return false;
    }
    std::vector<uint8_t> bytes = ReadAll(path);
    const double mb = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    std::printf("project of %d tracks x %d events%s, %d media, %d envelopes of %d points: %.1f MB\n", kLargeTracks,
                kLargeEventsPerTrack, rich ? " (each with a second take, every 16th with a volume envelope)" : "", kLargeMedia,
                kLargeEnvelopes, kLargePoints, mb);
    std::vector<double> saves, opens, reads, writes, heads;
    int32_t readAhead = 0;
    for (int r = 0; r < kRuns; ++r) {
        double t0 = Now();
        hr = Project_WriteFile(project, path.c_str());
        saves.push_back(Now() - t0);
        writes.push_back(Bench_PlainWrite(plain, bytes));
        tPROJECT* loaded = nullptr;
        const int32_t adopted = CEventListLoader::s_Adopted;
        t0 = Now();
        hr = NK_SUCCEEDED(hr) ? Project_ReadFile(path.c_str(), &loaded, nullptr) : hr;
        opens.push_back(Now() - t0);
        readAhead = CEventListLoader::s_Adopted - adopted;
        if (NK_FAILED(hr)) {
            std::printf("save or open failed: 0x%08lX\n", static_cast<unsigned long>(hr));
            return false;
        }
        Project_Destroy(loaded, 1);
        RecordPool_WaitForReleases();
        reads.push_back(Bench_PlainRead(path, bytes));
        heads.push_back(reads.back() + Bench_PlainMediaReads(folder, kLargeMedia));
    }
    Print("open (the container alone) vs ReadFile", Median(opens), Median(reads), 0, mb);
    Print("open (the container alone) vs the same reads", Median(opens), Median(heads), 3, mb);
    // The loader threads read an event list only up to its first event of a form they leave to
    // the reading thread, which reads the rest of that list one event after another.
    std::printf("  events read on the loader threads: %d of %d (the rest on the reading thread alone)\n", readAhead,
                kLargeTracks * kLargeEventsPerTrack);
    Print("save (the container alone) vs WriteFile", Median(saves), Median(writes), 1.5, mb);
    Project_Destroy(project, 1);
    RecordPool_WaitForReleases();

    std::vector<double> fileOpens, fileSaves, earlySaves, earlyWrites, peakWaits;
    std::vector<CBenchFrame::tSAVESTEPS> saveSteps;
    reads.clear();
    writes.clear();
    heads.clear();
    for (int r = 0; r < kRuns; ++r) {
        CBenchFrame::StartAfresh();
        double s = CBenchFrame::Open(path.c_str(), &hr);
        if (NK_FAILED(hr)) {
            std::printf("File Open failed: 0x%08lX\n", static_cast<unsigned long>(hr));
            return false;
        }
        fileOpens.push_back(s);
        reads.push_back(Bench_PlainRead(path, bytes));
        heads.push_back(reads.back() + Bench_PlainMediaReads(folder, kLargeMedia));
        for (int alone = 0; alone < 2; ++alone) {
            if (alone) {
                bool built = false;
                peakWaits.push_back(CBenchFrame::WaitForPeaks(&built));
                if (!built) {
                    std::printf("the peaks were not built within a minute\n");
                    return false;
                }
            }
            s = CBenchFrame::Save(path.c_str(), &hr);
            if (NK_FAILED(hr)) {
                std::printf("File Save failed: 0x%08lX\n", static_cast<unsigned long>(hr));
                return false;
            }
            (alone ? fileSaves : earlySaves).push_back(s);
            if (alone)
                saveSteps.push_back(CBenchFrame::LastSaveSteps());
            (alone ? writes : earlyWrites).push_back(Bench_PlainWrite(plain, bytes));
        }
    }
    Print("File Open (job, painted) vs ReadFile", Median(fileOpens), Median(reads), 0, mb);
    Print("File Open (job, painted) vs the same reads", Median(fileOpens), Median(heads), 3, mb);
    Print("File Save right after the open vs WriteFile", Median(earlySaves), Median(earlyWrites), 0, mb);
    std::printf("  (the peaks the open set building took %.2f s more to build)\n", Median(peakWaits));
    Print("File Save (job, backup) vs WriteFile", Median(fileSaves), Median(writes), 1.5, mb);
    std::vector<double> jobs, settles;
    for (const CBenchFrame::tSAVESTEPS& step : saveSteps) {
        jobs.push_back(step.job);
        settles.push_back(step.settle);
    }
    std::printf("  File Save steps (medians): job and hand-back %.1f ms, windows and paint %.1f ms\n",
                Median(jobs) * 1000, Median(settles) * 1000);
    // The same file opened again over the open project: its media are the program's already.
    std::vector<double> reopens;
    std::vector<CBenchFrame::tSTEPS> reopenSteps;
    reads.clear();
    for (int r = 0; r < kRuns; ++r) {
        RecordPool_WaitForReleases();
        const double s = CBenchFrame::Open(path.c_str(), &hr);
        if (NK_FAILED(hr)) {
            std::printf("File Open again failed: 0x%08lX\n", static_cast<unsigned long>(hr));
            return false;
        }
        reopens.push_back(s);
        reopenSteps.push_back(CBenchFrame::LastSteps());
        reads.push_back(Bench_PlainRead(path, bytes));
    }
    Print("File Open again (media shared) vs ReadFile", Median(reopens), Median(reads), 0, mb);
    auto median = [&](double CBenchFrame::tSTEPS::*field) {
        std::vector<double> v;
        for (const CBenchFrame::tSTEPS& step : reopenSteps)
            v.push_back(step.*field);
        return Median(v) * 1000;
    };
    std::printf("  File Open again steps (medians): job and hand-back %.1f ms, messages %.1f ms, flush %.1f ms, "
                "paint %.1f ms\n",
                median(&CBenchFrame::tSTEPS::job), median(&CBenchFrame::tSTEPS::pump),
                median(&CBenchFrame::tSTEPS::flush), median(&CBenchFrame::tSTEPS::paint));
    CBenchFrame::StartAfresh();
    DeleteFileW(plain.c_str());
    DeleteFileW(path.c_str());
    DeleteFileW((path + L".bak").c_str());
    return true;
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
    Bench_PrintMachineLoad("at the start");
    CBenchFrame frame;
    if (!frame.Made()) {
        std::printf("the frame was not made\n");
        return 1;
    }
    bool ok = Run(folder, false) && Run(folder, true);
    Bench_PrintMachineLoad("at the end");
    return ok ? 0 : 1;
}
