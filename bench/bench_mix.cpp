// Times the mix kernels on blocks of 512 and 4,096 stereo float frames, on the vector and the scalar
// path, added into a destination as the engine mixes. Prints millions of frames per second.
#include "bench/bench_clock.h"
#include <windows.h>

#include "audio/mix/audio_mix.h"
#include "model/envelope.h"
#include "nkcpu.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Measures throughput by repeating a kernel call until a quarter of a second has passed, then
// dividing the frames done by the time really taken. For each block size, main builds the buffers
// and a table of calls bound to them, and times each call twice: with the processor features as
// found, then with SSE masked out. The mask is shared state, so it is put back before the next
// kernel.
double FramesPerSecond(int frames, const std::function<void()>& run)
{
    run();    // warm the caches
    int64_t done = 0;
    const double start = Now();
    double elapsed = 0;
    do {
        // The clock is read once per 64 runs, to keep its cost out of the result: with 512 frames,
        // a batch is 32,768 frames. Running past the limit does no harm, as the real elapsed time
        // is the divisor.
        for (int i = 0; i < 64; ++i)
            run();
        done += 64LL * frames;
        elapsed = Now() - start;
    } while (elapsed < 0.25);
    return static_cast<double>(done) / elapsed;
}

} // namespace

int main()
{
    std::vector<tNKENVELOPE_PT> points(3);
    for (int i = 0; i < 3; ++i) {
        points[i] = {};
        points[i].nTime = static_cast<int64_t>(i) * 100000000;    // 10 s segments
        // The values are 0.25, 0.75 and 1.25, inside the envelope's range of 0 to 2.
        points[i].fValue = 0.25f + 0.5f * i;
        points[i].nCurve = ENVCURVE_SMOOTH;
    }
    tENVELOPE* envelope = nullptr;
    if (NK_FAILED(Envelope_Create(&envelope, 0.0f, 2.0f, 1.0f, ENVKIND_VOLUME, 3, points.data()))) {
        std::printf("envelope could not be made\n");
        return 1;
    }
    WAVEFORMATEX format = {};
    format.nSamplesPerSec = 44100;
    format.nChannels = 2;

    std::printf("%-34s %8s %14s %14s\n", "kernel (add)", "frames", "vector Mf/s", "scalar Mf/s");
    for (int frames : {512, 4096}) {
        // 16-byte aligned blocks, the source one frame off so both alignments are exercised.
        std::vector<float> srcStore(2 * frames + 8), dstStore(2 * frames + 8);
        // Rounding up to 16 bytes skips at most 3 floats and the source's extra frame takes 2
        // more, so the 8 spare floats are enough. The source then starts 8 bytes past a boundary.
        float* src = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(srcStore.data()) + 15) & ~uintptr_t(15)) + 2;
        float* dst = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(dstStore.data()) + 15) & ~uintptr_t(15));
        for (int i = 0; i < 2 * frames; ++i)
            src[i] = static_cast<float>(std::sin(i * 0.01));
        const tPANMATRIX matrix = {0.8f, 0.7f, 0.2f, 0.1f};
        tRAMPSEG ramp = {};
        ramp.nCurve = ENVCURVE_SMOOTH;
        ramp.fStart = 0.1f;
        ramp.fEnd = 0.9f;
        ramp.nLength = 1 << 20;
        ramp.nOffset = 1000;
        ramp.dScale = 1.0;

        // The calls capture the buffers, the ramp and the frame count by reference, so the table
        // must not outlive this pass of the loop.
        struct {
            const char* name;
            bool hasVector;
            std::function<void()> run;
        } const kernels[] = {
            {"AudioMix_ApplyGains", true, [&] { AudioMix_ApplyGains(dst, src, frames, 0.5f, 0.7f, 1); }},
            {"AudioMix_ApplyPanMatrix", true, [&] { AudioMix_ApplyPanMatrix(dst, src, frames, &matrix, 1); }},
            {"AudioMix_RampGains (smooth)", false, [&] { AudioMix_RampGains(&ramp, src, dst, frames, 1); }},
            {"AudioMix_VolumeEnvelope", false,
             [&] { AudioMix_VolumeEnvelope(&format, dst, src, 5000, frames, 1.0f, 0.5f, envelope, 0, 1); }},
        };
        for (const auto& k : kernels) {
            const double vector = FramesPerSecond(frames, k.run);
            // Clears the SSE bit alone and keeps the mask that was set before. Without restoring
            // it, the next kernel's vector figure would be taken on the scalar path.
            const uint32_t old = NkSetCPUSupportMask(~static_cast<uint32_t>(NKCPU_SSE));
            const double scalar = FramesPerSecond(frames, k.run);
            NkSetCPUSupportMask(old);
            if (k.hasVector)
                std::printf("%-34s %8d %14.1f %14.1f\n", k.name, frames, vector / 1e6, scalar / 1e6);
            else
                std::printf("%-34s %8d %14s %14.1f\n", k.name, frames, "-", scalar / 1e6);
        }
    }
    Envelope_Free(envelope);
    return 0;
}
