// Renders 60 s of a project of four 1080p video tracks (stills composited at half level, every frame
// composited: the output cache is off) and eight audio tracks to uncompressed AVI through the
// render job, as Render As does, timed from the job's start to the file in place; then saves the large
// project of the open benchmark through the project save job. scripts/bench.sh has ffmpeg write
// the same frames to rawvideo in AVI in the same run and checks that both files hold the same frames.
//   bench_render.exe <folder>   writes <folder>\tovin.avi, prints figures
#include "bench/bench_clock.h"
#include "bench/bench_files.h"
#include "bench/bench_render_setup.h"
#include "bench/bench_large_project.h"
#include "bench/bench_media.h"
#include "bench/bench_wav.h"
#include <windows.h>

#include "audio/audio_engine.h"
#include "audio/engine/engine_host.h"
#include "include/prefs.h"
#include "include/track.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/model_hooks.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "nkengine.h"
#include "render/render_job.h"
#include "shell/project_jobs.h"
#include "video/video_engine.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int64_t kSecond = 10000000;
constexpr int kSeconds = 60;
constexpr int32_t kW = 1920, kH = 1080;

// A 24-bit still of one colour with a band of another, so that compositing shows.
void WriteStill(const std::wstring& path, uint8_t r, uint8_t g, uint8_t b)
{
    const uint32_t row = kW * 3, bytes = row * kH;
    std::vector<uint8_t> file(54 + bytes);
    BITMAPFILEHEADER* fh = reinterpret_cast<BITMAPFILEHEADER*>(file.data());
    fh->bfType = 0x4D42;
    fh->bfSize = static_cast<DWORD>(file.size());
    fh->bfOffBits = 54;
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(file.data() + 14);
    h->biSize = 40;
    h->biWidth = kW;
    h->biHeight = kH;
    h->biPlanes = 1;
    h->biBitCount = 24;
    h->biSizeImage = bytes;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            uint8_t* p = file.data() + 54 + static_cast<size_t>(y) * row + x * 3;
            const bool band = (x / 120) % 2 == (y / 120) % 2;
            p[0] = band ? b : static_cast<uint8_t>(255 - b);
            p[1] = band ? g : static_cast<uint8_t>(255 - g);
            p[2] = band ? r : static_cast<uint8_t>(255 - r);
        }
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(f, file.data(), static_cast<DWORD>(file.size()), &put, nullptr);
    CloseHandle(f);
}


} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::printf("usage: bench_render <folder>\n");
        return 2;
    }
    const std::wstring folder = Bench_Wide(argv[1]);
    CreateDirectoryW(folder.c_str(), nullptr);
    if (!Bench_StartRenderEngines())
        return 1;

    tPROJECT* project = Project_Create();
    g_CurrentProject = project;
    project->audio.dwSampleRate = 48000;
    project->audio.dwBitsPerSample = 16;
    tVIDEOFORMATDESC timing;
    VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
    SIZE size = {kW, kH};
    VideoCtx_SetFormat(project, 0, 28, &timing, &size, 25.0);
    VideoCtx_SetQuality(project, 0, VIDEOQUALITY_GOOD, 1);
    VideoCtx_SetQuality(project, 0, VIDEOQUALITY_GOOD, 0);
    const int64_t length = kSeconds * kSecond;
    const uint8_t colours[4][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}};
    for (int i = 0; i < 4; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"\\still%d.bmp", i);
        WriteStill(folder + name, colours[i][0], colours[i][1], colours[i][2]);
        tMEDIA* m = nullptr;
        MediaPool_FindOrOpen(&project->mediaPool, (folder + name).c_str(), &m, 0, nullptr);
        tTRACK* t = nullptr;
        Track_Create(&t, project, TRACKTYPE_VIDEO, -1, nullptr);
        if (!m || !t || !Bench_PlaceEvent(project, t, m, length)) {
            std::printf("the video tracks could not be made\n");
            return 1;
        }
        // Every track but the bottom one lets the one below show through.
        if (i < 3)
            t->block.video.composite.fLevel = 0.5f;
        Track_BuildSegments(t, 1);
    }
    const std::wstring wav = folder + L"\\sound.wav";
    WriteSilentWav(wav, 44100 * kSeconds);
    tMEDIA* sound = nullptr;
    MediaPool_FindOrOpen(&project->mediaPool, wav.c_str(), &sound, 0, nullptr);
    for (int i = 0; i < 8; ++i) {
        tTRACK* t = nullptr;
        Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr);
        if (!sound || !t || !Bench_PlaceEvent(project, t, sound, length)) {
            std::printf("the audio tracks could not be made\n");
            return 1;
        }
        TrackSegments_Build(t, 0);
    }

    const std::wstring out = folder + L"\\tovin.avi";
    double t0 = Now();
    NKRESULT hr = Render_QueueNamedTemplate(out.c_str(), L"avi;Project Video, Uncompressed", 0, -1, 0, 0);
    const double seconds = Now() - t0;
    if (NK_FAILED(hr)) {
        std::printf("the render failed: 0x%08lX\n", static_cast<unsigned long>(hr));
        return 1;
    }
    const double frames = kSeconds * 25.0;
    std::printf("render of %d s, 4 video tracks at %dx%d and 8 audio tracks to uncompressed AVI (output cache off): "
                "%.2f s, %.1f frames/s, %.0f MB\n",
                kSeconds, kW, kH, seconds, frames / seconds, FileSize(out) / 1048576.0);
    std::printf("render_fps %.2f\n", frames / seconds);
    g_CurrentProject = nullptr;
    Project_Destroy(project);

    // The project save job on the large project of the open benchmark.
    const std::wstring large = folder + L"\\large";
    CreateDirectoryW(large.c_str(), nullptr);
    tPROJECT* big = MakeLargeProject(large);
    const std::wstring path = large + L"\\large.tov";
    double best = 1e30;
    for (int r = 0; r < 3; ++r) {
        t0 = Now();
        hr = Project_QueueSave(big, path.c_str(), JOBCTX_SAVE, PROJJOB_WAIT, nullptr);
        const double s = Now() - t0;
        if (NK_FAILED(hr)) {
            std::printf("the save job failed: 0x%08lX\n", static_cast<unsigned long>(hr));
            return 1;
        }
        best = s < best ? s : best;
    }
    const double mb = FileSize(path) / 1048576.0;
    std::printf("save job of the large project (%.1f MB): %.3f s, %.1f MB/s\n", mb, best, mb / best);
    Project_Destroy(big);
    AudioEngine_Shutdown();
    Model_SetHooks(nullptr);
    VideoCtx_SetHooks(nullptr);
    return 0;
}
