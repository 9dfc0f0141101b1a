// Times the kernel mixer's own work per block: an offline render through the mixer engine with a
// host that answers every track and send block with a short tone at once, so that what is timed is
// the cycle itself (the strips' snapshot, buffers, stages, routing, peaks and the device block),
// for a stereo mix with no buses, with 8 buses and 8 assignable effects, and with the most the
// mixer allows (26 and 32), at blocks of 128 and 512 frames; and the largest mix again while
// another thread reads every strip's meter as fast as it can (as meters and control surfaces do).
// Prints microseconds per block; the file the render writes is the same in every row.
#include "bench/bench_clock.h"
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "nkengine.h"

namespace {

int32_t NKCALL Host(tMIXBLOCK* b, int32_t code, void*, int32_t, float* dst, int32_t count, float*, int32_t)
{
    if ((code != NKHOST_TRACKBLOCK && code != NKHOST_FXSEND) || !dst || count <= 0)
        return 0;
    const int32_t n = count * (b && b->wfx.nChannels ? b->wfx.nChannels : 2);
    for (int32_t i = 0; i < n; ++i)
        dst[i] = (i & 64) ? 0.125f : -0.125f;
    return count;
}

// Microseconds per block of the best of three renders of frames at the block size.
double PerBlock(INKMixer* mixer, const std::wstring& file, int32_t block, int64_t frames)
{
    tNKRENDERREQUEST q = {0, frames, 48000, 2, block, file.c_str(), 32, 0, 0};
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const double start = Now();
        if (FAILED(mixer->Render(&q)))
            return -1;
        const double took = Now() - start;
        best = took < best ? took : best;
    }
    return best * 1e6 / static_cast<double>((frames + block - 1) / block);
}

} // namespace

int main()
{
    INKMixer* mixer = nullptr;
    if (FAILED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))) || !mixer) {
        std::printf("no mixer\n");
        return 1;
    }
    mixer->SetHost(Host, 0);
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring file = std::wstring(folder) + L"bench_mixcycle.wav";
    const struct {
        const char* label;
        int32_t buses, effects;
    } mixes[] = {{"master only", 0, 0}, {"8 buses, 8 effects", 8, 8}, {"26 buses, 32 effects", 26, 32}};
    const int64_t frames = 48000 * 20;
    std::printf("kernel mix cycle, offline, stereo 48 kHz (microseconds per block)\n");
    for (const auto& m : mixes) {
        if (FAILED(mixer->SetBusCount(m.buses, m.effects))) {
            std::printf("%s: bus count refused\n", m.label);
            continue;
        }
        for (int32_t block : {128, 512})
            std::printf("%-22s block %3d: %8.2f us\n", m.label, block, PerBlock(mixer, file, block, frames));
    }
    // The meters read while the largest mix renders.
    std::vector<INKMixerStrip*> strips;
    for (int32_t kind : {NKSTRIP_BUS, NKSTRIP_ASSIGNFX})
        for (int32_t i = 0; i < mixer->GetStripCount(kind); ++i) {
            INKMixerStrip* s = nullptr;
            if (SUCCEEDED(mixer->FindStrip(&s, kind, i)) && s)
                strips.push_back(s);
        }
    std::atomic<bool> stop{false};
    std::atomic<int64_t> reads{0};
    std::thread meters([&] {
        float peaks[2];
        while (!stop.load(std::memory_order_relaxed))
            for (INKMixerStrip* s : strips) {
                s->GetPeaks(peaks, 2);
                reads.fetch_add(1, std::memory_order_relaxed);
            }
    });
    for (int32_t block : {128, 512})
        std::printf("%-22s block %3d: %8.2f us (meters read meanwhile)\n", "26 buses, 32 effects", block,
                    PerBlock(mixer, file, block, frames));
    stop = true;
    meters.join();
    for (INKMixerStrip* s : strips)
        s->Release();
    std::printf("meter reads meanwhile: %lld\n", static_cast<long long>(reads.load()));
    mixer->SetBusCount(0, 0);
    mixer->Release();
    DeleteFileW(file.c_str());
    return 0;
}
