// Masks at 1080p: a 64-point smooth closed path rasterised and feathered per frame, written as raw
// 8-bit coverage for the comparison run (the mean time of 30 frames); and track motion evaluated
// for 32 tracks per frame.
//   bench_mask <dir>                  times both, writes <dir>\tovin.gray, prints the blur sigma
//   bench_mask --compare <a> <b>      mean and largest difference of two 1920x1080 gray frames
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "framework/parallel.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/mask_raster.h"
#include "model/project.h"
#include "model/track.h"
#include "model/track_motion.h"

namespace {

constexpr int32_t kW = 1920, kH = 1080, kFrames = 30, kRadius = 400;
constexpr double kFeather = 0.02;   // of the smaller side

// A circle as 64 mirrored points, each tangent a 64th of the turn long.
void BuildCircle(CMaskShape* s)
{
    CMaskPath* p = MaskShape_AddPath(s, 1, 0);
    const int32_t pi = s->IndexOf(p);
    const int n = 64;
    const double step = 2 * 3.14159265358979323846 / n;
    const double k = 4.0 / 3.0 * std::tan(step / 4) * kRadius;
    for (int i = 0; i < n; ++i) {
        const double a = i * step, c = std::cos(a), sn = std::sin(a);
        const tMASKXY at = {kW / 2 + kRadius * c, kH / 2 + kRadius * sn};
        const tMASKXY out = {at.x - k * sn, at.y + k * c}, in = {at.x + k * sn, at.y - k * c};
        MaskPath_AppendPoint(s->Path(pi), i, 0, at, in, out, MASKPOINT_MIRRORED, 0);
    }
    MaskPath_Close(s->Path(pi));
    s->Path(pi)->featherType = MASKFEATHER_BOTH;
    s->Path(pi)->feather = kFeather;
}

bool ReadGray(const char* path, std::vector<uint8_t>* out)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    out->resize(static_cast<size_t>(kW) * kH);
    const size_t got = std::fread(out->data(), 1, out->size(), f);
    std::fclose(f);
    return got == out->size();
}

int Compare(const char* a, const char* b)
{
    std::vector<uint8_t> x, y;
    if (!ReadGray(a, &x) || !ReadGray(b, &y)) {
        std::printf("cannot read the frames\n");
        return 1;
    }
    double sum = 0;
    int worst = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const int d = std::abs(x[i] - y[i]);
        sum += d;
        worst = std::max(worst, d);
    }
    std::printf("mean_difference %.3f\nmax_difference %d\n", sum / x.size(), worst);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--compare")
        return Compare(argv[2], argv[3]);
    const std::string dir = argc > 1 ? argv[1] : ".";
    g_Prefs = g_DefaultPrefs;

    CMaskShape shape;
    MaskShape_Init(&shape);
    BuildCircle(&shape);
    const tMASKSIZE size = {kW, kH};
    const int32_t stride = kW;
    std::vector<uint8_t> coverage(static_cast<size_t>(stride) * kH);
    // Every frame as a render draws it: the coverage cleared, rasterised and feathered; the first
    // frame (its buffers made) counts like the others.
    double total = 0, best = 1e9;
    for (int f = 0; f < kFrames; ++f) {
        const double t0 = Now();
        std::fill(coverage.begin(), coverage.end(), 0);
        MaskShape_RenderCoverage(&shape, size, coverage.data(), stride, 1.0, nullptr, 1);
        const double s = Now() - t0;
        total += s;
        best = std::min(best, s);
    }
    const double mean = total / kFrames;
    const double radius = kFeather * std::min(kW, kH);
    std::printf("mask 1920x1080, 64 points, feather radius %.1f px: %.2f ms per frame (mean of %d, best %.2f ms; "
                "%d threads)\n",
                radius, mean * 1000, kFrames, best * 1000, Parallel_ThreadCount());
    std::printf("tovin_ms %.3f\nsigma %.4f\nradius %d\n", mean * 1000,
                std::max(0.6, radius / std::sqrt(-2.0 * std::log(1.0 / 255.0))), kRadius);
    if (FILE* out = std::fopen((dir + "\\tovin.gray").c_str(), "wb")) {
        std::fwrite(coverage.data(), 1, coverage.size(), out);
        std::fclose(out);
    }
    MaskShape_Destroy(&shape);

    // 32 tracks with moving Position keys, each evaluated with its shadow, as the compositor does.
    tPROJECT* project = Project_Create();
    std::vector<tTRACK*> tracks;
    for (int i = 0; i < 32; ++i) {
        tTRACK* t = nullptr;
        Track_Create(&t, project, TRACKTYPE_VIDEO, -1, nullptr);
        tTRACKMOTION* m = &t->block.video.motion;
        for (int k = 1; k <= 8; ++k) {
            tBOUNDINGEDITBOX box;
            TrackMotion_GetBoxAt(&box, m, 0, 0, k * 10000000LL, 0, 0.0);
            box.centre.x = std::sin(k + i) * 0.5;
            box.centre.y = std::cos(k * 2 + i) * 0.5;
            TrackMotion_SetBoxAt(m, 0, k * 10000000LL, &box, 0);
        }
        m->dwFlags |= TRKMOTION_SHADOW;
        tracks.push_back(t);
    }
    const int frames = 3000;
    double sink = 0;
    const double t0 = Now();
    for (int f = 0; f < frames; ++f) {
        const int64_t time = f * 333667LL;
        for (tTRACK* t : tracks) {
            tBOUNDINGEDITBOX box;
            TrackMotion_GetBoxAt(&box, &t->block.video.motion, 0, 0, time, 1, 16.0 / 9.0);
            if (TrackMotion_IsEffectEnabled(&t->block.video.motion, 1)) {
                tBOUNDINGEDITBOX shadow;
                TrackMotion_GetBoxAt(&shadow, &t->block.video.motion, 0, 1, time, 1, 16.0 / 9.0);
                sink += shadow.centre.x;
            }
            sink += box.centre.x;
        }
    }
    const double us = (Now() - t0) / frames * 1e6;
    std::printf("track motion, 32 tracks of 8 keys with shadows: %.2f us per frame (%.0f)\n", us, sink * 0);
    Project_Destroy(project);
    return 0;
}
