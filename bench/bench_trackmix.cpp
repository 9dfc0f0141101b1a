// The audio engine's headline figures.
//   bench_trackmix.exe --make <folder>       writes the job's inputs (when missing) and one project per
//       pan law, <folder>\mix<law>.tov: 32 tracks of 180 s, half of them mono, half of the media at
//       44.1 kHz in a 48 kHz render (resampled), eight noise and squares (four of them at 44.1 kHz), each track
//       with its own volume (-12 to -5 dB), event gain (0.6 to 1), pan (-0.9 to 0.9) and 2 s linear
//       fades; prints each track's gains as the matrix (left to left, right to left, left to right,
//       right to right) the reference tools take.
//   bench_trackmix.exe --render <project> <out.wav> [workers [overlap [adapt [group]]]]   the driver that
//       scripts/bench.sh times as a process: starts the engine, opens the project file and renders it
//       offline to a 16-bit WAV (with at most that many render workers: 0 renders on one thread, for
//       profiling; adapt 0 keeps every worker busy however loaded the machine; group 0 resamples every
//       source on its own instead of summing the 44.1 kHz ones first); prints the open's and
//       the render's wall-clock time, the processor time of both and the fewest workers that took batches.
//   bench_trackmix.exe --load                64 tracks of crossfading events on 8 buses playing on the
//       null device at 512-frame blocks: the engine thread's busy fraction per block.
//   bench_trackmix.exe --compare <a> <b>     the largest and the RMS difference of two 16-bit WAV files
//       in steps.
#include "bench/bench_clock.h"
#include "bench/bench_mix_project.h"
#include "bench/bench_sampler.h"
#include "bench/bench_wav.h"
#include <windows.h>

#include "audio/audio_engine.h"
#include "audio/engine/engine_host.h"
#include "audio/engine/rate_mix.h"
#include "audio/engine/render_file.h"
#include "audio/engine/render_workers.h"
#include "audio/engine/track_mix.h"
#include "audio/mix/audio_pan.h"
#include "framework/helpers.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/model_hooks.h"
#include "model/bus_routing.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "persist/persist.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint32_t kRate = kBenchMixRate;
const int kTracks = kBenchMixTracks;
const uint32_t kSeconds = 180;
const int64_t kUnit = kBenchMixUnit;
// The three laws the job is checked in.
const int32_t kLaws[] = {PANTYPE_ADDCHANNELS, PANTYPE_CONSTANTPOWER, PANTYPE_BALANCE3};

using CEngineScope = CBenchMixEngine;

// Writes the inputs and the three projects, and prints each track's matrix per law.
int Make(const std::wstring& folder)
{
    if (!BenchMix_WriteInputs(folder, kSeconds))
        return 1;
    CEngineScope engine;
    if (!engine.Ok()) {
        std::printf("the engine did not start\n");
        return 1;
    }
    for (int32_t law : kLaws) {
        tPROJECT* p = Project_Create();
        if (!p)
            return 1;
        engine.project = p;
        g_CurrentProject = p;
        for (int i = 0; i < kTracks; ++i) {
            tEVENT* e = BenchMix_AddTrack(p, folder, i, kSeconds, law);
            if (!e)
                return 1;
            tTRACK* t = e->pTrack;
            // The engine's own law at the track's volume, then the event's gain before it.
            tPANINPUT in = {t->block.audio.fVolume, t->block.audio.fVolume, BenchMix_PanOf(i), 0, 0, 0, 0};
            tPANMATRIX mx = {};
            PanLaw_Compute(&in, &mx, law, PANGROUP_STEREO);
            const double g = e->pFades->fGain;
            std::printf("track %d %02d %u %u %.9f %.9f %.9f %.9f\n", law, i, BenchMix_RateOf(i),
                        BenchMix_ChannelsOf(i), g * mx.fLL, g * mx.fRL, g * mx.fLR, g * mx.fRR);
        }
        wchar_t name[32];
        swprintf(name, 32, L"\\mix%d.tov", law);
        const NKRESULT hr = Project_WriteFile(p, (folder + name).c_str());
        g_CurrentProject = nullptr;
        Project_Destroy(p);
        engine.project = nullptr;
        if (NK_FAILED(hr)) {
            std::printf("could not save %ls: 0x%08lx\n", (folder + name).c_str(), static_cast<unsigned long>(hr));
            return 1;
        }
    }
    std::printf("job: %d tracks, %u s each, half mono, half of the media at 44.1 kHz, eight tracks white noise and "
                "square waves (four of them at 44.1 kHz), the others tones, rendered at 48 kHz to 16-bit WAV\n",
                kTracks, kSeconds);
    return 0;
}

// The processor time of the whole process so far (every thread, user and system), in seconds:
// beside the wall clock it tells the work done from the share of a busy machine the run was given.
double ProcessCpuSeconds()
{
    FILETIME created, exited, system, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &system, &user))
        return 0;
    auto seconds = [](const FILETIME& f) {
        return static_cast<double>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e7;
    };
    return seconds(user) + seconds(system);
}

// What the user's command does: open the project and render it to a file.
// overlap 0: every fill batch is waited for before the render's thread goes on (the earlier way).
// adapt 0: every worker takes every batch however busy the machine (the earlier way).
int Render(const std::wstring& project, const std::wstring& out, int32_t workers, int32_t overlap, int32_t adapt)
{
    RenderWorkers_SetLimit(workers);
    if (!adapt)
        RenderWorkers_SetShareProbe([] { return 1.0; });
    TrackMix_SetRenderOverlap(overlap);
    CEngineScope engine;
    if (!engine.Ok()) {
        std::printf("the engine did not start\n");
        return 1;
    }
    const double t0 = Now();
    const double c0 = ProcessCpuSeconds();
    tPROJECT* p = nullptr;
    const NKRESULT read = Project_ReadFile(project.c_str(), &p, nullptr);
    if (NK_FAILED(read) || !p || read == 0x4E002) {
        std::printf("could not open %ls: 0x%08lx\n", project.c_str(), static_cast<unsigned long>(read));
        return 1;
    }
    engine.project = p;
    g_CurrentProject = p;
    // As the program does once a project is read: the tracks' segments and the project's length.
    if (NK_FAILED(Project_UpdateLength(p, 1, 0))) {
        std::printf("the project's segments could not be built\n");
        return 1;
    }
    const double t1 = Now();
    tAUDIORENDERREQUEST q = {0, -1, kRate, 2, 16, 0, out.c_str(), 0};
    CBenchSampler sampler;   // with TOVIN_BENCH_SAMPLES set: where the render spends its time
    uint32_t status = 0;
    const NKRESULT hr = AudioRender_ToWave(p, &q, &status);
    sampler.Finish();
    const double t2 = Now();
    if (NK_FAILED(hr) || status) {
        std::printf("render failed: 0x%08lx status %u\n", static_cast<unsigned long>(hr), status);
        return 1;
    }
    std::printf("open_seconds %.3f\nrender_seconds %.3f\nprocessor_seconds %.3f\noverlapped_batches %d\n"
                "fewest_workers %d\nrate_grouped_tracks %d in %d groups\n",
                t1 - t0, t2 - t1, ProcessCpuSeconds() - c0, TrackMix_CountOverlapped(), RenderWorkers_Fewest(),
                RateMix_CountGrouped(), RateMix_CountGroups());
    return 0;
}

// The engine thread's time inside the host callback, per mix cycle.
std::atomic<int64_t> g_inside{0};
std::atomic<int64_t> g_worst{0};
std::atomic<int32_t> g_cycles{0};
std::atomic<int32_t> g_heard{0};
std::vector<int64_t> g_perCycle;   // the engine thread's own   // bus blocks the tracks wrote into
int64_t g_cycleStart = 0;
LARGE_INTEGER g_freq;

int32_t NKCALL TimedHost(tMIXBLOCK* b, int32_t code, void* ref, int32_t index, float* dst, int32_t count, float* dst2,
                         int32_t extra)
{
    LARGE_INTEGER a, z;
    QueryPerformanceCounter(&a);
    int32_t r = AudioEngine_HostCallback(b, code, ref, index, dst, count, dst2, extra);
    QueryPerformanceCounter(&z);
    if (code == HOSTMSG_TRACKBLOCK && index > 0 && r == count)
        g_heard.fetch_add(1);
    const int64_t spent = z.QuadPart - a.QuadPart;
    if (code == HOSTMSG_CYCLE) {
        g_cycleStart = g_inside.load();
        g_cycles.fetch_add(1);
    }
    g_inside.fetch_add(spent);
    if (code == HOSTMSG_STRIPGAIN && index == 0) {
        const int64_t cycle = g_inside.load() - g_cycleStart;
        if (cycle > g_worst.load())
            g_worst.store(cycle);
        if (g_perCycle.size() < g_perCycle.capacity())
            g_perCycle.push_back(cycle);
    }
    return r;
}

int Load()
{
    QueryPerformanceFrequency(&g_freq);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"tovin_bench_load";
    CreateDirectoryW(folder.c_str(), nullptr);
    const int kMedia = 8, kLoadTracks = 64, kBuses = 8;
    const uint32_t seconds = 12;
    for (int i = 0; i < kMedia; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"\\load%02d.wav", i);
        if (!BenchMix_WriteInput(folder + name, i, kRate, 2, kRate * seconds))
            return 1;
    }
    CEngineScope engine;
    if (!engine.Ok())
        return 1;
    tPROJECT* p = engine.project = Project_Create();
    g_CurrentProject = p;
    if (!p)
        return 1;
    INKMixer* mixer = nullptr;
    INKTransport* transport = nullptr;
    if (FAILED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))) ||
        FAILED(Transport_QueryInternalInterface(IID_INKTransport, reinterpret_cast<void**>(&transport))))
        return 1;
    mixer->SetBusCount(kBuses, 0);
    {
        CProjectLock lock(p, 1);
        for (int i = 0; i < kBuses; ++i)
            BusModel_AddStrip(p, 3, 0, 0, 0);
    }
    if (BusModel_GetBusCount(p) != kBuses) {
        std::printf("the project has %d buses, not %d\n", BusModel_GetBusCount(p), kBuses);
        return 1;
    }
    std::vector<tMEDIA*> media;
    for (int i = 0; i < kMedia; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"\\load%02d.wav", i);
        media.push_back(BenchMix_Open(p, folder + name));
        if (!media.back())
            return 1;
    }
    // Each track: events of 1.5 s every second, so that every second has a 0.5 s crossfade.
    for (int i = 0; i < kLoadTracks; ++i) {
        tTRACK* t = nullptr;
        if (NK_FAILED(Track_Create(&t, p, TRACKTYPE_AUDIO, -1, nullptr)))
            return 1;
        t->block.audio.fVolume = 0.25f;
        t->block.audio.nOutputBus = 1 + i % kBuses;
        t->block.audio.fPan[0] = -0.5f + static_cast<float>(i % 5) * 0.25f;
        for (int k = 0; k < 10; ++k) {
            tEVENT* e = BenchMix_AddEvent(p, t, media[(i + k) % kMedia], k * kUnit, kUnit * 3 / 2, (k % 3) * kUnit);
            if (!e)
                return 1;
            Event_EditFades(e)->nFadeIn = k ? kUnit / 2 : 0;
            Event_EditFades(e)->nFadeInCurve = Event_EditFades(e)->nCurve3 = ENVCURVE_LINEAR;
        }
        TrackSegments_Build(t, 0);
    }
    g_perCycle.reserve(100000);
    mixer->SetHost(TimedHost, 0);
    tNKDEVICESETTINGS dev = {NKDEVICE_NULL, kRate, 2, 512, nullptr};
    if (FAILED(mixer->OpenDevice(&dev)) || FAILED(transport->Start(NKSTART_REQUEST | NKSTART_PLAY, 0)))
        return 1;
    const double t0 = Now();
    Sleep(8000);
    transport->Stop(0, -1);
    const double wall = Now() - t0;
    mixer->CloseDevice();
    mixer->SetHost(AudioEngine_HostCallback, 0);
    mixer->Release();
    transport->Release();
    const int32_t cycles = g_cycles.load();
    const double inside = static_cast<double>(g_inside.load()) / g_freq.QuadPart;
    const double block = 512.0 / kRate;
    if (cycles <= 0 || g_perCycle.empty() || g_heard.load() < cycles * kBuses / 2) {
        std::printf("the tracks were not heard: %d cycles, %d bus blocks written\n", cycles, g_heard.load());
        return 1;
    }
    std::printf("load: %d tracks with crossfades, %d buses, 512-frame blocks, null device, %.1f s\n", kLoadTracks,
                kBuses, wall);
    std::vector<int64_t> sorted = g_perCycle;
    std::sort(sorted.begin(), sorted.end());
    auto share = [&](int64_t ticks) { return 100.0 * static_cast<double>(ticks) / g_freq.QuadPart / block; };
    std::printf("load: %d blocks, engine busy %.1f%% of each block on average, median %.1f%%, 99th percentile "
                "%.1f%%, worst %.1f%% (the first block reads the media)\n",
                cycles, 100.0 * inside / cycles / block, share(sorted[sorted.size() / 2]),
                share(sorted[sorted.size() * 99 / 100]), share(g_worst.load()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && !std::strcmp(argv[1], "--compare"))
        return BenchMix_Compare(Bench_Wide(argv[2]).c_str(), Bench_Wide(argv[3]).c_str());
    if (argc == 2 && !std::strcmp(argv[1], "--nothing"))
        return 0;   // the program's own start and exit, for the floor
    if (argc == 2 && !std::strcmp(argv[1], "--load"))
        return Load();
    if (argc == 3 && !std::strcmp(argv[1], "--make"))
        return Make(Bench_Wide(argv[2]));
    if (argc >= 4 && argc <= 8 && !std::strcmp(argv[1], "--render")) {
        if (argc == 8)
            RateMix_SetEnabled(std::atoi(argv[7]));
        return Render(Bench_Wide(argv[2]), Bench_Wide(argv[3]), argc >= 5 ? std::atoi(argv[4]) : -1,
                      argc >= 6 ? std::atoi(argv[5]) : 1, argc >= 7 ? std::atoi(argv[6]) : 1);
    }
    std::printf("usage: bench_trackmix --make <folder> | --render <project> <out.wav> [workers [overlap [adapt [group]]]] | --load | "
                "--compare <a.wav> <b.wav> | --nothing\n");
    return 2;
}
