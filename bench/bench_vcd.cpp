// Renders 60 s of a project (two video tracks of stills composited at half level, two audio tracks)
// to a Video CD MPEG (352x240 at 29.97, 1,150 kbit/s video, 224 kbit/s Layer II audio) through the
// render job, as the Burn Video CD command does, timed from the job's start to the file in place.
// It also writes the same frames and sound to uncompressed AVI (not timed), from which
// scripts/bench.sh has ffmpeg make its own Video CD MPEG (-target ntsc-vcd) in the same run.
//   bench_vcd.exe <folder>   writes <folder>\tovin.mpg and <folder>\frames.avi, prints figures
#include "bench/bench_clock.h"
#include "bench/bench_files.h"
#include "bench/bench_render_setup.h"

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
#include "video/video_engine.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int64_t kSecond = 10000000;
constexpr int kSeconds = 60;
constexpr int32_t kW = 352, kH = 240;

// A still of one colour with a band of another, so that compositing shows.
void WriteStill(const std::wstring& path, uint8_t r, uint8_t g, uint8_t b)
{
    Bench_WriteBmp24(path, kW, kH, [&](int32_t x, int32_t y, uint8_t* p) {
        const bool band = (x / 44) % 2 == (y / 40) % 2;
        p[0] = band ? b : static_cast<uint8_t>(255 - b);
        p[1] = band ? g : static_cast<uint8_t>(255 - g);
        p[2] = band ? r : static_cast<uint8_t>(255 - r);
    });
}


} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::printf("usage: bench_vcd <folder>\n");
        return 2;
    }
    const std::wstring folder = Bench_Wide(argv[1]);
    CreateDirectoryW(folder.c_str(), nullptr);
    if (!Bench_StartRenderEngines())
        return 1;

    tPROJECT* project = Project_Create();
    g_CurrentProject = project;
    project->audio.dwSampleRate = 44100;
    project->audio.dwBitsPerSample = 16;
    tVIDEOFORMATDESC timing;
    // The disc's pixel shape: the render then takes the frames as they are (no bars), the same
    // frames the reference encodes.
    VideoFormatDesc_Init(&timing, 30000.0 / 1001.0, 0, 10.0 / 11.0);
    SIZE size = {kW, kH};
    VideoCtx_SetFormat(project, 0, 28, &timing, &size, 30000.0 / 1001.0);
    VideoCtx_SetQuality(project, 0, VIDEOQUALITY_GOOD, 1);
    VideoCtx_SetQuality(project, 0, VIDEOQUALITY_GOOD, 0);
    const int64_t length = kSeconds * kSecond;
    const uint8_t colours[2][3] = {{200, 40, 40}, {40, 200, 40}};
    for (int i = 0; i < 2; ++i) {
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
        if (i == 0)
            t->block.video.composite.fLevel = 0.5f;
        Track_BuildSegments(t, 1);
    }
    const std::wstring wav = folder + L"\\sound.wav";
    WriteSilentWav(wav, 44100 * kSeconds);
    tMEDIA* sound = nullptr;
    MediaPool_FindOrOpen(&project->mediaPool, wav.c_str(), &sound, 0, nullptr);
    for (int i = 0; i < 2; ++i) {
        tTRACK* t = nullptr;
        Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr);
        if (!sound || !t || !Bench_PlaceEvent(project, t, sound, length)) {
            std::printf("the audio tracks could not be made\n");
            return 1;
        }
        TrackSegments_Build(t, 0);
    }
    // The reference's input: the same frames and mix, uncompressed.
    const std::wstring frames = folder + L"\\frames.avi";
    NKRESULT hr = Render_QueueNamedTemplate(frames.c_str(), L"avi;Project Video, Uncompressed", 0, -1, 0, 0);
    if (NK_FAILED(hr)) {
        std::printf("the AVI render failed: 0x%08lX\n", static_cast<unsigned long>(hr));
        return 1;
    }
    const std::wstring out = folder + L"\\tovin.mpg";
    const double t0 = Now();
    hr = Render_QueueNamedTemplate(out.c_str(), L"mpg;Video CD NTSC (VCD)", 0, -1, 0, 0);
    const double seconds = Now() - t0;
    if (NK_FAILED(hr)) {
        std::printf("the Video CD render failed: 0x%08lX\n", static_cast<unsigned long>(hr));
        return 1;
    }
    const double count = kSeconds * 30000.0 / 1001.0;
    std::printf("render of %d s (2 video tracks at %dx%d, 2 audio tracks) to a Video CD MPEG: %.2f s, %.1f frames/s, "
                "%.1f MB\n",
                kSeconds, kW, kH, seconds, count / seconds, FileSize(out) / 1048576.0);
    std::printf("vcd_seconds %.3f\n", seconds);
    g_CurrentProject = nullptr;
    Project_Destroy(project);
    AudioEngine_Shutdown();
    Model_SetHooks(nullptr);
    VideoCtx_SetHooks(nullptr);
    return 0;
}
