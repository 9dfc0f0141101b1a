// Times the compositor at 1920 x 1080 with the engine's output cache off (and counts the frames it
// served, which must be none): 4 full-frame tracks at 100, 75, 50 and 25 % (bottom to top) over
// 150 frames; 8 tracks over 75 frames (the upper four play the same clips 75 frames later); two
// tracks at 100 and 50 %, and one track of two events dissolving into each other, over the same
// 125 frames. The inputs are 150-frame uncompressed AVIs whose frames all differ: no timed frame
// repeats a source frame of its track. Frames of every render are written (bgr24, rows top first)
// for the script to compare with ffmpeg's.
//   bench_composite <folder>          writes the clips and the frames, prints the figures
//   bench_composite --compare <a> <b> prints the PSNR of two such frames
#include "bench/bench_avi.h"
#include "bench/bench_clock.h"

#include <windows.h>

#include "media/media.h"
#include "model/event.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "model/video_fx.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/segments.h"
#include "nkplugin.h"
#include "framework/parallel.h"
#include "video/frame_cache.h"
#include "video/video_engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int32_t kW = 1920, kH = 1080, kClipFrames = 150;
const uint32_t kStride = kW * 3;
const int64_t kFrame = 400000;   // 25 fps


// Clip c, frame n: gradients of their own that move with the frame.
void FillFrame(uint8_t* p, int32_t c, int32_t n)
{
    for (int32_t y = 0; y < kH; ++y) {
        uint8_t* q = p + static_cast<size_t>(kH - 1 - y) * kStride;   // bottom-up rows
        for (int32_t x = 0; x < kW; ++x, q += 3) {
            q[0] = static_cast<uint8_t>(x * (c + 1) + n * 3);
            q[1] = static_cast<uint8_t>(y * (4 - c) + n * 5 + c * 40);
            q[2] = static_cast<uint8_t>(((x + c * 50) ^ y) + n);
        }
    }
}

bool WriteAvi(const std::wstring& path, int32_t clip)
{
    return WriteAvi24(path, kW, kH, kClipFrames, [clip](uint8_t* p, int32_t n) { FillFrame(p, clip, n); });
}

tEVENT* AddEvent(tPROJECT* project, tTRACK* track, tMEDIA* media, int64_t start, int64_t length, int64_t offset)
{
    tEVENT* e = nullptr;
    Event_CreateEmpty(&e, project, track, start, length);
    tTAKE source{};
    source.nOffset = offset;
    source.nLength = length;
    Event_AddTake(project, e, media, &source, 0, 1, 1);
    return e;
}

tPROJECT* NewProject()
{
    tPROJECT* project = Project_Create();
    tVIDEOFORMATDESC timing;
    VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
    SIZE size = {kW, kH};
    VideoCtx_SetFormat(project, 0, 28, &timing, &size, 25.0);
    VideoCtx_SetQuality(project, 0, VIDEOQUALITY_GOOD, 1);
    VideoCtx_SetQuality(project, 0, VIDEOQUALITY_GOOD, 0);
    return project;
}

void OpenClips(tPROJECT* project, std::vector<tMEDIA*>& clips, const std::wstring& dir)
{
    clips.clear();
    for (int c = 0; c < 4; ++c) {
        tMEDIA* m = nullptr;
        wchar_t name[32];
        swprintf(name, 32, L"\\in%d.avi", c);
        MediaPool_FindOrOpen(&project->mediaPool, (dir + name).c_str(), &m, 0, nullptr);
        clips.push_back(m);
    }
}

// Tracks listed top first; track k from the bottom plays clip k % 4 at its level, from source
// frame 75 * (k / 4) on.
tPROJECT* Stack(std::vector<tMEDIA*>& clips, const std::vector<float>& levelsBottomUp, const std::wstring& dir,
                int32_t frames)
{
    tPROJECT* project = NewProject();
    OpenClips(project, clips, dir);
    const int32_t n = static_cast<int32_t>(levelsBottomUp.size());
    for (int32_t k = n - 1; k >= 0; --k) {
        tTRACK* track = nullptr;
        Track_Create(&track, project, TRACKTYPE_VIDEO, -1, nullptr);
        track->block.video.composite.fLevel = levelsBottomUp[k];
        AddEvent(project, track, clips[k % 4], 0, frames * kFrame, (k / 4) * 75 * kFrame);
        Track_BuildSegments(track, 1);
    }
    return project;
}

bool WriteFrame(const std::wstring& path, const BITMAPINFOHEADER* dib, const void* bits)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    std::vector<uint8_t> row(kStride);
    const uint8_t* p = static_cast<const uint8_t*>(bits);
    const int32_t stride = kW * 4;
    bool ok = true;
    for (int32_t y = 0; y < kH && ok; ++y) {
        const uint8_t* src = dib->biHeight > 0 ? p + static_cast<size_t>(kH - 1 - y) * stride : p + static_cast<size_t>(y) * stride;
        for (int32_t x = 0; x < kW; ++x)
            memcpy(&row[x * 3], src + x * 4, 3);
        ok = WriteAll(f, row.data(), row.size());
    }
    CloseHandle(f);
    return ok;
}

int32_t g_cacheHits = 0;

// Renders frames first..last-1; writes frames a and b, after the time is taken (ffmpeg's timed
// runs write nothing either): the two are copied as they come, into buffers made beforehand.
// Seconds taken, or -1 on failure.
double RenderSpan(tPROJECT* project, int32_t first, int32_t last, const std::wstring& stem, int32_t a, int32_t b)
{
    struct tKEPT {
        int32_t n;
        BITMAPINFOHEADER dib;
        std::vector<uint8_t> bits;
    };
    const size_t bytes = static_cast<size_t>(kW) * 4 * kH;
    tKEPT kept[2] = {{-1, {}, std::vector<uint8_t>(stem.empty() ? 0 : bytes)},
                     {-1, {}, std::vector<uint8_t>(stem.empty() ? 0 : bytes)}};
    const double t0 = Now();
    for (int32_t n = first; n < last; ++n) {
        BITMAPINFOHEADER* dib = nullptr;
        void* bits = nullptr;
        tFRAMECACHEENTRY* entry = nullptr;
        if (VideoEngine_RenderProjectFrame(project, n, 0, &dib, &bits, nullptr, &entry, nullptr, 0, nullptr, 0, 0,
                                           -1) != NK_S_OK) {
            std::printf("frame %d did not render\n", n);
            return -1;
        }
        tVIDEORENDERSTATS stats;
        VideoEngine_GetLastStats(&stats);
        g_cacheHits += stats.cacheHit ? 1 : 0;
        if (!stem.empty() && (n == a || n == b)) {
            tKEPT& k = kept[n == a ? 0 : 1];
            k.n = n;
            k.dib = *dib;
            memcpy(k.bits.data(), bits, bytes);
        }
        VideoEngine_ReleaseProjectFrame(project, 0, entry);
    }
    const double seconds = Now() - t0;
    for (const tKEPT& k : kept) {
        if (k.n < 0)
            continue;
        wchar_t name[32];
        swprintf(name, 32, L"_%d.raw", k.n);
        WriteFrame(stem + name, &k.dib, k.bits.data());
    }
    return seconds;
}

// Frames per second over frames first..last-1, 0 on failure.
double RenderAll(tPROJECT* project, int32_t first, int32_t last, const std::wstring& stem, int32_t a, int32_t b)
{
    const double s = RenderSpan(project, first, last, stem, a, b);
    return s > 0 ? (last - first) / s : 0;
}

int Compare(const wchar_t* a, const wchar_t* b)
{
    auto load = [](const wchar_t* path, std::vector<uint8_t>& out) {
        HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE)
            return false;
        out.resize(GetFileSize(f, nullptr));
        DWORD got = 0;
        const bool ok = ReadFile(f, out.data(), static_cast<DWORD>(out.size()), &got, nullptr) && got == out.size();
        CloseHandle(f);
        return ok;
    };
    std::vector<uint8_t> x, y;
    if (!load(a, x) || !load(b, y) || x.size() != y.size() || x.empty()) {
        std::printf("psnr 0 (the files differ in size or are missing)\n");
        return 1;
    }
    double se = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double d = double(x[i]) - double(y[i]);
        se += d * d;
    }
    const double mse = se / x.size();
    std::printf("psnr %.2f\n", mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse));
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 4 && wcscmp(argv[1], L"--compare") == 0)
        return Compare(argv[2], argv[3]);
    if (argc < 2) {
        std::printf("usage: bench_composite <folder> | --compare <a> <b>\n");
        return 2;
    }
    const std::wstring dir = argv[1];
    CreateDirectoryW(dir.c_str(), nullptr);
    for (int c = 0; c < 4; ++c) {
        wchar_t name[32];
        swprintf(name, 32, L"\\in%d.avi", c);
        if (!WriteAvi(dir + name, c)) {
            std::printf("could not write the clips\n");
            return 1;
        }
    }
    // No frame comes from the output cache: every timed frame is composited.
    g_Prefs = g_DefaultPrefs;
    g_Prefs.enableDynamicVideoCaching = 0;
    static const tVIDEOCTXHOOKS hooks = {VideoEngine_BuildContext, VideoEngine_ReleaseContext};
    VideoCtx_SetHooks(&hooks);
    std::vector<tMEDIA*> clips;

    tPROJECT* four = Stack(clips, {1.0f, 0.75f, 0.5f, 0.25f}, dir, kClipFrames);
    RenderAll(four, 0, 2, L"", -1, -1);   // the readers opened, the caches made
    const double fps4 = RenderAll(four, 0, kClipFrames, dir + L"\\ours4", 7, 140);
    Project_Destroy(four);
    tPROJECT* eight = Stack(clips, {1.0f, 0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f}, dir, 75);
    const double fps8 = RenderAll(eight, 0, 75, dir + L"\\ours8", 7, 70);
    Project_Destroy(eight);

    // Clips 1 and 2 composited as two tracks, and the same clips on one track: clip 1 from frame 0
    // to 150, clip 2 from frame 25 dissolving in over the 125 frames both play. The two are timed
    // in turns of 25 frames, so that a change of the machine's load reaches both alike. Both play
    // the same files through the same readers: the one timed second in a turn goes back to the
    // turn's first frame, where the first goes on from the frame the other left. The two take turns
    // at going first, so that each starts away from where the readers stand in three of the five.
    tPROJECT* two = NewProject();
    OpenClips(two, clips, dir);
    for (int32_t k = 1; k >= 0; --k) {
        tTRACK* track = nullptr;
        Track_Create(&track, two, TRACKTYPE_VIDEO, -1, nullptr);
        track->block.video.composite.fLevel = k ? 0.5f : 1.0f;
        AddEvent(two, track, clips[1 + k], k ? 25 * kFrame : 0, (k ? 125 : 150) * kFrame, 0);
        Track_BuildSegments(track, 1);
    }
    tPROJECT* dissolve = NewProject();
    std::vector<tMEDIA*> same;
    OpenClips(dissolve, same, dir);
    tTRACK* track = nullptr;
    Track_Create(&track, dissolve, TRACKTYPE_VIDEO, -1, nullptr);
    tEVENT* left = AddEvent(dissolve, track, same[1], 0, 150 * kFrame, 0);
    tEVENT* right = AddEvent(dissolve, track, same[2], 25 * kFrame, 125 * kFrame, 0);
    Event_EditFades(left)->nFadeOut = Event_EditFades(right)->nFadeIn = 125 * kFrame;
    if (right->props.pVideo)
        VideoFx_InsertPlugIn(&right->props.pVideo->pFadeInTransition, CLSID_NkDissolve, -1, -1);
    Track_BuildSegments(track, 1);
    double seconds2 = 0, secondsDissolve = 0;
    for (int32_t at = 25; at < 150 && seconds2 >= 0 && secondsDissolve >= 0; at += 25) {
        const bool dissolveFirst = (at / 25) % 2 == 0;
        const double b0 = dissolveFirst ? RenderSpan(dissolve, at, at + 25, dir + L"\\oursd", 30, 140) : 0;
        const double a = RenderSpan(two, at, at + 25, dir + L"\\ours2", 30, 140);
        const double b = dissolveFirst ? b0 : RenderSpan(dissolve, at, at + 25, dir + L"\\oursd", 30, 140);
        seconds2 = a < 0 ? -1 : seconds2 + a;
        secondsDissolve = b < 0 ? -1 : secondsDissolve + b;
    }
    const double fps2 = seconds2 > 0 ? 125 / seconds2 : 0;
    const double fpsDissolve = secondsDissolve > 0 ? 125 / secondsDissolve : 0;
    Project_Destroy(two);
    Project_Destroy(dissolve);
    VideoCtx_SetHooks(nullptr);

    std::printf("output cache off: %d of the timed frames served from it; every source frame differs from the "
                "others of its clip, and no timed frame shows one twice on a track; %d threads draw the rows\n",
                g_cacheHits, Parallel_ThreadCount());
    std::printf("tovin_fps4 %.2f\n", fps4);
    std::printf("tovin_fps8 %.2f\n", fps8);
    std::printf("tovin_fps2 %.2f\n", fps2);
    std::printf("tovin_fpsd %.2f\n", fpsDissolve);
    std::printf("dissolve of two 1920x1080 events on one track: %.1f frames/s; two tracks composited: %.1f "
                "frames/s; ratio %.2fx (goal at least 1)\n",
                fpsDissolve, fps2, fps2 > 0 ? fpsDissolve / fps2 : 0.0);
    if (g_cacheHits)
        return 1;
    return fps4 > 0 && fps8 > 0 && fps2 > 0 && fpsDissolve > 0 ? 0 : 1;
}
