// Times keyframe evaluation of a video effect chain as a render reads it: 8 effects of 1,000
// keyframes each, one parameter read at a random time of a random effect. Prints nanoseconds per
// read, for keyframes of every curve and of linear ones only.
#include "bench/bench_clock.h"
#include <windows.h>

#include "model/video_fx.h"
#include "nkplugin.h"
#include "nkvideofx.h"

#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kEffects = 8;
constexpr int kKeys = 1000;
constexpr int kReads = 2000000;
constexpr int64_t kStep = 400000;   // a keyframe every 40 ms

double Run(const char* label, bool mixedCurves)
{
    tNKLIST* chain = nullptr;
    std::mt19937 random(7);
    for (int e = 0; e < kEffects; ++e) {
        tNKVIDEOFILTERCACHE* c = VideoFx_InsertPlugIn(&chain, CLSID_NkBrightnessFx, -1, -1);
        if (!c) {
            std::printf("the chain could not be made\n");
            return -1;
        }
        auto* plugin = reinterpret_cast<INkVideoPlugIn*>(c->pPlugin);
        for (int k = 0; k < kKeys; ++k) {
            plugin->SetParamValue(0, static_cast<float>(random() % 2000) / 1000.0f - 1.0f);
            HGLOBAL state = nullptr;
            uint32_t size = 0;
            NkVideoFilterCache_SaveState(c, &state, &size);
            NkVideoKeyframe_Insert(c, k * kStep, mixedCurves ? static_cast<int32_t>(random() % 6) : 0, 0, state, size);
        }
    }
    std::vector<std::pair<int, int64_t>> reads(4096);
    for (auto& r : reads)
        r = {static_cast<int>(random() % kEffects), static_cast<int64_t>(random() % (kKeys * kStep))};
    double sum = 0;
    double start = Now();
    for (int i = 0; i < kReads; ++i) {
        const auto& r = reads[i & 4095];
        float v = 0;
        NkVideoKeyframe_GetParamAt(NkVideoPlugin_GetCache(chain, r.first), 0, r.second, &v);
        sum += v;
    }
    double ns = (Now() - start) * 1e9 / kReads;
    std::printf("keyframe read, %d effects x %d keyframes, %-12s %7.1f ns per read  (check %.1f)\n", kEffects, kKeys,
                label, ns, sum);
    NkVideoPlugin_DestroyCacheList(chain);
    return ns;
}

} // namespace

int main()
{
    if (Run("every curve", true) < 0 || Run("linear", false) < 0)
        return 1;
    return 0;
}
