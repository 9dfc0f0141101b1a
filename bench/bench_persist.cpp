// Writes and reads a project of 1,000,000 events (each with a take) on 20 audio tracks that use
// 1,000 media files, and prints each direction against a plain WriteFile and ReadFile of the same
// bytes (medians of interleaved runs). The read is timed twice: with every media file opened
// again, and with the media files gone, which leaves the container's own work; that one is also
// set against the time to touch as much new memory as the load takes for its records, and against
// a ReadFile into newly committed memory (the read a program must do to hold the bytes at all).
// Each direction also prints the thread's own processor time, user and system, next to the
// reference's: the system's part (page faults, the file cache) is what no code change of ours
// removes.
// File Open and File Save are also timed whole, as the user runs them (bench_open_job.h): the job
// on the worker, its hand-back to the user-interface thread and the frame painted after it, next
// to ReadFile and WriteFile of the same bytes in the same runs; File Open first of media the
// program never read (it opens each file), then of media it knows from an earlier read; the save over the file the open
// read, with the preferences' backup of it, once right after the open and once the work the open
// set going is done (the goal's figure, with its steps). File Open is also set against ReadFile
// plus the time to touch the new memory it makes (records and segment lists) on every processor:
// the system's floor under it. Then File Open of the same file again over the open project, whose media the
// program holds already.
// TOVIN_BENCH_SAMPLES=<file> writes where the reads and the File Opens spend their time on this
// thread, the user-interface thread of the File Opens (see bench_sampler.h).
// Arguments: event count, runs, tracks (a project of one long track reads its events in pieces).
#include "bench/bench_clock.h"
#include "bench/bench_files.h"
#include "bench/bench_media.h"
#include "bench/bench_open_job.h"
#include "bench/bench_sampler.h"
#include <windows.h>

#include "framework/mem.h"
#include "media/known_media.h"
#include "media/media.h"
#include "model/event.h"
#include "include/prefs.h"
#include "model/project.h"
#include "model/record_pool.h"
#include "model/take.h"
#include "model/track.h"
#include "persist/persist.h"
#include "model/app_state.h"
#include "editing/track_commands.h"
#include "model/envelope_edit.h"
#include "model/event_groups.h"
#include "model/project_lock.h"
#include "model/track_compute.h"
#include "nklist.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

static int kTracks = 20;
static int kEvents = 1000000;
constexpr int kMedia = 1000;
static int kRuns = 5;
constexpr int64_t kSecond = 10000000;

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

CBenchSampler* g_Sampler;

// cut: the read cuts the tracks' segment lists as File Open's does.
NKRESULT Load(const std::wstring& path, tPROJECT** out, double* seconds, bool cut = false)
{
    tPROJECT* p = Project_Create();
    Project_SetPathName(p, path.c_str());
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    CFileHandleStream* s = FileStream_Construct(nullptr);
    FileStream_SetHandle(s, h);
    double t0 = Now();
    g_Sampler->Resume();
    tPROJFILEJOB job = {};
    job.bBuildSegments = 1;
    NKRESULT hr = ProjectFile_Read(h, FileStream_AsIStream(s), p, cut ? &job : nullptr, nullptr, nullptr);
    g_Sampler->Pause();
    *seconds = Now() - t0;
    FileStream_AsIStream(s)->Release();
    CloseHandle(h);
    *out = p;
    return hr;
}


double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The file's bytes, read once.
std::vector<uint8_t> ReadAll(const std::wstring& path)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(FileSize(path)));
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    DWORD got = 0;
    ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(h);
    return bytes;
}

// A digest of the file's bytes (FNV-1a over 64 bits), read a megabyte at a time.
uint64_t FileDigest(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    uint64_t digest = 14695981039346656037ull;
    std::vector<uint8_t> buffer(1 << 20);
    DWORD got = 0;
    while (ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got)
        for (DWORD i = 0; i < got; ++i)
            digest = (digest ^ buffer[i]) * 1099511628211ull;
    CloseHandle(h);
    return digest;
}

// The reference reader into memory committed for the read, as a program that keeps the bytes does.
double PlainReadFresh(const std::wstring& path, size_t size)
{
    char* into = static_cast<char*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!into)
        return 0;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    double t0 = Now();
    DWORD got = 0;
    ReadFile(h, into, static_cast<DWORD>(size), &got, nullptr);
    double s = Now() - t0;
    CloseHandle(h);
    VirtualFree(into, 0, MEM_RELEASE);
    return s;
}

// The calling thread's processor time so far, user and system, in seconds.
struct tCPU {
    double user = 0, system = 0;
};
tCPU ThreadCpu()
{
    FILETIME created, exited, system, user;
    tCPU t;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &system, &user))
        return t;
    auto seconds = [](const FILETIME& f) {
        return static_cast<double>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e7;
    };
    t.user = seconds(user);
    t.system = seconds(system);
    return t;
}

// Adds the processor time since before to into.
void AddCpu(tCPU& into, const tCPU& before)
{
    tCPU now = ThreadCpu();
    into.user += now.user - before.user;
    into.system += now.system - before.system;
}

void PrintCpu(const char* what, const tCPU& ours, const tCPU& reference, int runs)
{
    std::printf("  processor time per %s: user %.3f s, system %.3f s; the reference's: user %.3f s, system %.3f s\n",
                what, ours.user / runs, ours.system / runs, reference.user / runs, reference.system / runs);
}

// The private memory committed in the process: what a load adds is the room of its records.
uint64_t CommittedBytes()
{
    uint64_t total = 0;
    MEMORY_BASIC_INFORMATION m;
    for (const char* at = nullptr; VirtualQuery(at, &m, sizeof m) == sizeof m;) {
        if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE)
            total += m.RegionSize;
        const char* next = static_cast<const char*>(m.BaseAddress) + m.RegionSize;
        if (next <= at)
            break;
        at = next;
    }
    return total;
}

// The floor under any load in this process: as many bytes of new memory, each page touched once,
// on threads threads (this one alone for 1), from the first page asked to the last thread ended.
double TouchNewMemory(uint64_t bytes, unsigned threads = 1)
{
    double t0 = Now();
    char* p = static_cast<char*>(VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_COMMIT | MEM_RESERVE,
                                              PAGE_READWRITE));
    if (!p)
        return 0;
    const uint64_t pages = bytes / 4096;
    auto touch = [=](unsigned k) {
        for (uint64_t i = pages * k / threads; i < pages * (k + 1) / threads; ++i)
            p[i * 4096] = 1;
    };
    if (threads <= 1) {
        touch(0);
    } else {
        std::vector<std::thread> touchers;
        for (unsigned k = 0; k < threads; ++k)
            touchers.emplace_back(touch, k);
        for (std::thread& t : touchers)
            t.join();
    }
    double s = Now() - t0;
    VirtualFree(p, 0, MEM_RELEASE);
    return s;
}

// As many threads as the machine runs at once, at most 16 (File Open's readers and cutters).
unsigned AllProcessors()
{
    return std::min(16u, std::max(1u, std::thread::hardware_concurrency()));
}

// The heap's share of that: as many zero-filled blocks of the records' mean size as there are
// events, made from the process heap (as Mem_Alloc makes them), then freed again.
double AllocateRecords(int count, uint64_t bytes)
{
    std::vector<void*> blocks(static_cast<size_t>(count));
    SIZE_T size = static_cast<SIZE_T>(bytes / static_cast<uint64_t>(count ? count : 1));
    double t0 = Now();
    for (void*& b : blocks)
        b = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
    double s = Now() - t0;
    for (void* b : blocks)
        HeapFree(GetProcessHeap(), 0, b);
    return s;
}

void PrintRatio(const char* what, double ours, double reference, double goal, double mb)
{
    std::printf("%-36s %8.3f s (%7.1f MB/s) vs %8.3f s: ratio %6.2f (goal at most %g)\n", what, ours, mb / ours,
                reference, ours / reference, goal);
}

// The medians of the steps of File Opens: the job with its hand-back, then on the interface
// thread the messages waiting, the changes flushed to the windows and the paint.
void PrintOpenSteps(const char* what, const std::vector<CBenchFrame::tSTEPS>& steps)
{
    auto median = [&](double CBenchFrame::tSTEPS::*field) {
        std::vector<double> v;
        for (const CBenchFrame::tSTEPS& s : steps)
            v.push_back(s.*field);
        return Median(v) * 1000;
    };
    std::printf("  %s steps (medians): job and hand-back %.1f ms, messages %.1f ms, flush %.1f ms, paint %.1f ms\n",
                what, median(&CBenchFrame::tSTEPS::job), median(&CBenchFrame::tSTEPS::pump),
                median(&CBenchFrame::tSTEPS::flush), median(&CBenchFrame::tSTEPS::paint));
}

int NoEnvelopeSet(tENVELOPESET*, void*)
{
    return 0;
}

// The passes over every event that a File Open's hand-back makes on the user-interface thread (the
// timeline's selection, edit marks, group mates, stretch formats and envelope sets), each timed
// alone over the loaded project: medians of the runs, and their sum.
void PrintPasses(tPROJECT* p, int runs)
{
    struct tPASS {
        const char* name;
        void (*run)(tPROJECT* p, tNKLIST* list);
    };
    const tPASS passes[] = {
        {"selected events", [](tPROJECT* p, tNKLIST* list) { (void)Project_CollectEvents(p, list, EVF_SELECTED, EVF_SELECTED, 0); }},
        {"edit marks", [](tPROJECT* p, tNKLIST*) { (void)Project_ClearEventEditFlags(p, 1); }},
        {"group mates", [](tPROJECT* p, tNKLIST* list) { (void)EventGroup_MarkGroupMates(p, list); }},
        {"stretch formats", [](tPROJECT* p, tNKLIST*) { Project_UpgradeEventStretch(p); }},
        {"envelope sets", [](tPROJECT* p, tNKLIST*) { (void)Project_ForEachEnvelopeSet(p, NoEnvelopeSet, nullptr); }},
        {"envelope masks", [](tPROJECT* p, tNKLIST*) { TrackView_ApplyEnvelopeMasks(p); }},
    };
    tNKLIST* list = nullptr;
    NkList_CreateExZ(&list, sizeof(tEVENT*), NKLIST_DEFAULT, NKLIST_DEFAULT, 0, 0, nullptr, nullptr);
    CProjectLock lock(p, 1);
    double sum = 0;
    std::printf("passes over the events after File Open (median of %d):", runs);
    for (const tPASS& pass : passes) {
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            double t0 = Now();
            pass.run(p, list);
            times.push_back(Now() - t0);
        }
        sum += Median(times);
        std::printf(" %s %.1f ms;", pass.name, Median(times) * 1000);
    }
    std::printf(" together %.1f ms\n", sum * 1000);
    NkList_Destroy(list);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        kEvents = atoi(argv[1]);
    if (argc > 2)
        kRuns = atoi(argv[2]);
    if (argc > 3)
        kTracks = std::max(1, atoi(argv[3]));
    g_Prefs = g_DefaultPrefs;
    g_UIThreadId = GetCurrentThreadId();
    MediaPool_GetAppPool();
    // What the program knows of media lives in this run only.
    KnownMedia_UseFile(L"");
    // Where the reads spend their time, when TOVIN_BENCH_SAMPLES names a file.
    CBenchSampler sampler;
    sampler.Pause();
    g_Sampler = &sampler;

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"tovin_bench_persist";
    CreateDirectoryW(folder.c_str(), nullptr);

    tPROJECT* project = Project_Create();
    std::vector<tMEDIA*> media = OpenSilentClips(project, folder, kMedia, 4410);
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
    std::wstring plainPath = folder + L"\\plain.bin";
    double first = 0;
    if (NK_FAILED(Save(project, path, &first))) {
        std::printf("write failed\n");
        return 1;
    }
    std::vector<uint8_t> bytes = ReadAll(path);
    double mb = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    std::printf("project file: %.1f MB, %d events, %d media, %d tracks\n", mb, kEvents, kMedia, kTracks);
    Bench_PrintMachineLoad("at the start");
    std::vector<double> saves, writes;
    tCPU saveCpu, writeCpu;
    for (int r = 0; r < kRuns; ++r) {
        double s = 0;
        tCPU before = ThreadCpu();
        NKRESULT hr = Save(project, path, &s);
        if (NK_FAILED(hr)) {
            std::printf("write failed: 0x%08lX\n", static_cast<unsigned long>(hr));
            return 1;
        }
        AddCpu(saveCpu, before);
        saves.push_back(s);
        before = ThreadCpu();
        writes.push_back(Bench_PlainWrite(plainPath, bytes));
        AddCpu(writeCpu, before);
    }
    PrintRatio("save vs WriteFile", Median(saves), Median(writes), 1.5, mb);
    PrintCpu("save", saveCpu, writeCpu, kRuns);

    // A read into a new project opens every media file again; then the same read cutting the
    // segment lists too, as File Open's read does (the timeline cuts them after a plain read).
    std::vector<double> loads, cutLoads, reads, cutReads;
    for (int r = 0; r < 2 * kRuns; ++r) {
        const bool cut = r % 2 == 1;
        tPROJECT* loaded = nullptr;
        double s = 0;
        // As for the loads with the media missing: the pages of the project read before are back
        // with the system first.
        RecordPool_WaitForReleases();
        NKRESULT hr = Load(path, &loaded, &s, cut);
        if (NK_FAILED(hr)) {
            std::printf("read failed: 0x%08lX\n", static_cast<unsigned long>(hr));
            return 1;
        }
        (cut ? cutLoads : loads).push_back(s);
        if (r == 0 && Track_GetEventCount(*static_cast<tTRACK**>(NkList_GetItemAddress(loaded->pTracks, 0))) !=
                          kEvents / kTracks)
            std::printf("read back the wrong number of events\n");
        Project_Destroy(loaded);
        (cut ? cutReads : reads).push_back(Bench_PlainRead(path, bytes));
    }
    double whole = Median(loads);
    PrintRatio("load vs ReadFile (media opened)", whole, Median(reads), 3, mb);
    PrintRatio("load cutting the segment lists vs ReadFile", Median(cutLoads), Median(cutReads), 3, mb);
    {
        tPROJECT* loaded = nullptr;
        double s = 0;
        if (NK_SUCCEEDED(Load(path, &loaded, &s)))
            PrintPasses(loaded, kRuns);
        Project_Destroy(loaded);
    }

    // File Open and File Save through the frame and the job worker, media present. The project
    // that made the file goes first: a File Open after the program's start opens the media files
    // rather than take records the program holds (the File Open again below does that).
    Project_Destroy(project);
    project = nullptr;
    MediaPool_RemoveUnused(MediaPool_GetAppPool());
    {
        CBenchFrame frame;
        if (!frame.Made()) {
            std::printf("the frame was not made\n");
            return 1;
        }
        std::vector<double> opens, saveJobs, freshOpens, openTouches, heads;
        uint64_t openAdded = 0;
        const unsigned touchThreads = AllProcessors();
        std::vector<CBenchFrame::tSTEPS> openSteps, reopenSteps;
        std::vector<CBenchFrame::tSAVESTEPS> saveSteps;
        std::vector<double> earlySaves, earlyWrites, peakWaits;
        uint64_t opened = 0;
        reads.clear();
        writes.clear();
        // File Open of media the program never read: it opens every file. Against ReadFile plus
        // the plain open and read of the head of each, as many at a time as the open's helpers.
        std::vector<double> colds;
        for (int r = 0; r < kRuns; ++r) {
            CBenchFrame::StartAfresh();
            MediaPool_RemoveUnused(MediaPool_GetAppPool());
            KnownMedia_UseFile(L"");
            NKRESULT hr = NK_S_OK;
            colds.push_back(CBenchFrame::Open(path.c_str(), &hr));
            if (NK_FAILED(hr)) {
                std::printf("File Open failed: 0x%08lX\n", static_cast<unsigned long>(hr));
                return 1;
            }
            reads.push_back(Bench_PlainRead(path, bytes));
            heads.push_back(reads.back() + Bench_PlainMediaReads(folder, kMedia));
        }
        PrintRatio("File Open, media never read, vs ReadFile", Median(colds), Median(reads), 3, mb);
        PrintRatio("File Open, media never read, vs the same reads", Median(colds), Median(heads), 3, mb);
        reads.clear();
        // From here on the program knows the media from the opens before.
        for (int r = 0; r < kRuns; ++r) {
            CBenchFrame::StartAfresh();
            // (The read into new memory here, while no project holds the address space.)
            freshOpens.push_back(PlainReadFresh(path, bytes.size()));
            NKRESULT hr = NK_S_OK;
            const uint64_t before = CommittedBytes();
            g_Sampler->Resume();
            double s = CBenchFrame::Open(path.c_str(), &hr);
            g_Sampler->Pause();
            const uint64_t after = CommittedBytes();
            if (NK_FAILED(hr)) {
                std::printf("File Open failed: 0x%08lX\n", static_cast<unsigned long>(hr));
                return 1;
            }
            openAdded = after > before ? after - before : 0;
            // Room a segment or slot list keeps past its items is committed, never touched.
            const tNKLIST* tracks = g_CurrentProject ? g_CurrentProject->pTracks : nullptr;
            for (int32_t t = 0; tracks && t < tracks->nCount; ++t) {
                const tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[t];
                for (const tNKLIST* list : {track->pSegments, track->pSegmentSlots}) {
                    const uint64_t spare =
                        list ? static_cast<uint64_t>(list->nCapacity - list->nCount) * list->nItemSize : 0;
                    openAdded = openAdded > spare ? openAdded - spare : 0;
                }
            }
            opens.push_back(s);
            openSteps.push_back(CBenchFrame::LastSteps());
            reads.push_back(Bench_PlainRead(path, bytes));
            openTouches.push_back(TouchNewMemory(openAdded, touchThreads));
            if (r + 1 == kRuns)
                opened = FileDigest(path);
            // A save right after the open, while what the open set going (peaks, loop analysis)
            // still runs; then, that work done, the save on its own (the goal's figure).
            for (int alone = 0; alone < 2; ++alone) {
                if (alone) {
                    bool done = false;
                    peakWaits.push_back(CBenchFrame::WaitForPeaks(&done));
                    if (!done)
                        std::printf("the work the open set going did not end within a minute\n");
                }
                s = CBenchFrame::Save(path.c_str(), &hr);
                if (NK_FAILED(hr)) {
                    std::printf("File Save failed: 0x%08lX\n", static_cast<unsigned long>(hr));
                    return 1;
                }
                (alone ? saveJobs : earlySaves).push_back(s);
                if (alone)
                    saveSteps.push_back(CBenchFrame::LastSaveSteps());
                (alone ? writes : earlyWrites).push_back(Bench_PlainWrite(plainPath, bytes));
            }
        }
        if (FileDigest(path) != opened)
            std::printf("File Save wrote other bytes than the file File Open read\n");
        PrintRatio("File Open (job, painted) vs ReadFile", Median(opens), Median(reads), 3, mb);
        PrintRatio("File Open vs ReadFile into new memory", Median(opens), Median(freshOpens), 3, mb);
        // Its records and segment lists are new memory: the system's floor under it, at best.
        const double openTouch = Median(openTouches);
        std::printf("File Open's %.0f MB of new memory (records, segments), each page touched once on %u "
                    "threads: %.3f s; File Open vs ReadFile plus that: ratio %.2f\n",
                    static_cast<double>(openAdded) / (1024.0 * 1024.0), touchThreads, openTouch,
                    Median(opens) / (Median(reads) + openTouch));
        std::printf("%-36s %8.3f s vs %8.3f s: ratio %6.2f (the open's own work went on %.2f s more)\n",
                    "File Save right after the open", Median(earlySaves), Median(earlyWrites),
                    Median(earlySaves) / Median(earlyWrites), Median(peakWaits));
        PrintRatio("File Save (job, backup) vs WriteFile", Median(saveJobs), Median(writes), 1.5, mb);
        {
            std::vector<double> jobs, settles;
            for (const CBenchFrame::tSAVESTEPS& step : saveSteps) {
                jobs.push_back(step.job);
                settles.push_back(step.settle);
            }
            std::printf("  File Save steps (medians): job and hand-back %.1f ms, windows and paint %.1f ms\n",
                        Median(jobs) * 1000, Median(settles) * 1000);
        }
        // The same file opened again over the open project: its media are the program's already.
        std::vector<double> reopens;
        reads.clear();
        for (int r = 0; r < kRuns; ++r) {
            RecordPool_WaitForReleases();
            NKRESULT hr = NK_S_OK;
            double s = CBenchFrame::Open(path.c_str(), &hr);
            if (NK_FAILED(hr)) {
                std::printf("File Open again failed: 0x%08lX\n", static_cast<unsigned long>(hr));
                break;
            }
            reopens.push_back(s);
            reopenSteps.push_back(CBenchFrame::LastSteps());
            reads.push_back(Bench_PlainRead(path, bytes));
        }
        if (!reopens.empty())
            PrintRatio("File Open again (media shared) vs ReadFile", Median(reopens), Median(reads), 3, mb);
        PrintOpenSteps("File Open", openSteps);
        PrintOpenSteps("File Open again", reopenSteps);
    }
    DeleteFileW((path + L".bak").c_str());

    MediaPool_CloseAppPool();
    for (int i = 0; i < kMedia; ++i)
        DeleteFileW(SilentClipPath(folder, i).c_str());
    // The container alone: the media files are gone, so each media record stays offline at once.
    std::vector<double> containers, touches, allocations, freshReads;
    tCPU loadCpu, readCpu;
    reads.clear();
    uint64_t added = 0;
    for (int r = 0; r < kRuns; ++r) {
        tPROJECT* loaded = nullptr;
        double s = 0;
        // The pages of the project closed before are back with the system first: giving them back
        // meanwhile would slow this load.
        RecordPool_WaitForReleases();
        uint64_t before = CommittedBytes();
        tCPU cpu = ThreadCpu();
        Load(path, &loaded, &s);
        AddCpu(loadCpu, cpu);
        added = CommittedBytes() - before;
        containers.push_back(s);
        Project_Destroy(loaded);
        cpu = ThreadCpu();
        reads.push_back(Bench_PlainRead(path, bytes));
        AddCpu(readCpu, cpu);
        freshReads.push_back(PlainReadFresh(path, bytes.size()));
        touches.push_back(TouchNewMemory(added));
        allocations.push_back(AllocateRecords(kEvents, added));
    }
    double container = Median(containers);
    PrintRatio("load vs ReadFile (media missing)", container, Median(reads), 3, mb);
    PrintCpu("load", loadCpu, readCpu, kRuns);
    PrintRatio("load vs ReadFile into new memory", container, Median(freshReads), 3, mb);
    // ReadFile fills memory already touched; a load must first get its records' pages.
    double touch = Median(touches);
    std::printf("the load's %.0f MB of new memory, each page touched once: %.3f s (%.1f us per page); "
                "load vs ReadFile plus that: ratio %.2f\n",
                static_cast<double>(added) / (1024.0 * 1024.0), touch,
                touch * 1e6 * 4096.0 / static_cast<double>(added ? added : 1), container / (Median(reads) + touch));
    double allocation = Median(allocations);
    std::printf("as many zero-filled heap blocks of the records' mean size: %.3f s; "
                "load vs ReadFile plus those: ratio %.2f\n",
                allocation, container / (Median(reads) + allocation));
    Bench_PrintMachineLoad("at the end");
    DeleteFileW(plainPath.c_str());
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
    return 0;
}
