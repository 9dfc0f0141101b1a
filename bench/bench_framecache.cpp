// Times the background frame cache on a 4-track 1920 x 1080 project at 30 frames/s, each track
// at its level (100, 75, 50, 25 % bottom to top) with one effect of another maker (the test
// plug-ins' invert, through the plug-in host) over 64-frame uncompressed clips whose frames all
// differ; the engine's own output cache is off. It prints:
//   the engine's own render rate (one thread, frame after frame);
//   the cache's fill rate (the worker rendering a submission of every frame);
//   playback at 30 frames/s with the cache warm, and from cold with the worker rendering ahead,
//   each with the frames served from the cache and the frames dropped (not there at their time);
//   the preview renderer playing the project for real from cold, once rendering every frame it
//   shows itself and once playing ahead through the cache: the frames shown and how late.
#include "bench/bench_avi.h"
#include "bench/bench_clock.h"

#include <windows.h>

#include "include/prefs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "model/video_fx.h"
#include "nkplugin.h"
#include "nkvideo.h"
#include "nkvideopreview.h"
#include "preview/play_ahead.h"
#include "preview/preview_renderer.h"
#include "video/frame_cache.h"
#include "video/video_cache.h"
#include "video/video_engine.h"
#include "video/video_pixels.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int32_t kW = 1920, kH = 1080;
int32_t kFrames = 64;
const double kRate = 30.0;
const GUID kInvert = {0x7E1A0001, 0x51C2, 0x4B7D, {0x91, 0x3A, 0x0C, 0x55, 0x21, 0x6B, 0x8F, 0x01}};

int64_t TimeOf(int64_t n)
{
    return static_cast<int64_t>(static_cast<double>(n) / kRate * 1e7 + 0.5);
}

std::wstring Folder()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring s(self);
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

void FillFrame(uint8_t* p, int32_t c, int32_t n)
{
    const uint32_t stride = kW * 3;
    for (int32_t y = 0; y < kH; ++y) {
        uint8_t* q = p + static_cast<size_t>(y) * stride;
        for (int32_t x = 0; x < kW; ++x, q += 3) {
            q[0] = static_cast<uint8_t>(x * (c + 1) + n * 3);
            q[1] = static_cast<uint8_t>(y * (4 - c) + n * 5 + c * 40);
            q[2] = static_cast<uint8_t>(((x + c * 50) ^ y) + n);
        }
    }
}

// The test plug-ins of another maker in a plug-in folder of their own.
bool UsePlugIns(const std::wstring& dir)
{
    const std::wstring folder = dir + L"\\plugins";
    CreateDirectoryW(folder.c_str(), nullptr);
    if (!CopyFileW((Folder() + L"vfx_test_plugins.dll").c_str(), (folder + L"\\vfx_test_plugins.dll").c_str(), FALSE))
        return false;
    tNKPLUGINNODE node;
    return NkVideoPlugin_SetToNonSharedMode(folder.c_str(), nullptr, 0, nullptr) == 0 &&
           NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, &kInvert, &node) == 0;
}

tPROJECT* Build(const std::wstring& dir)
{
    tPROJECT* project = Project_Create();
    tVIDEOFORMATDESC timing;
    VideoFormatDesc_Init(&timing, kRate, 0, 1.0);
    SIZE size = {kW, kH};
    VideoCtx_SetFormat(project, 0, 28, &timing, &size, kRate);
    VideoCtx_SetQuality(project, 0, VIDEOQUALITY_GOOD, 1);
    VideoCtx_SetQuality(project, 0, VIDEOQUALITY_GOOD, 0);
    const float levels[4] = {1.0f, 0.75f, 0.5f, 0.25f};
    for (int32_t k = 3; k >= 0; --k) {
        wchar_t name[32];
        swprintf(name, 32, L"\\in%d.avi", k);
        tMEDIA* media = nullptr;
        if (NK_FAILED(MediaPool_FindOrOpen(&project->mediaPool, (dir + name).c_str(), &media, 0, nullptr)))
            return nullptr;
        tTRACK* track = nullptr;
        Track_Create(&track, project, TRACKTYPE_VIDEO, -1, nullptr);
        track->block.video.composite.fLevel = levels[k];
        tEVENT* e = nullptr;
        Event_CreateEmpty(&e, project, track, 0, TimeOf(kFrames));
        tTAKE source{};
        source.nLength = TimeOf(kFrames);
        Event_AddTake(project, e, media, &source, 0, 1, 1);
        Track_BuildSegments(track, 1);
        if (!VideoFx_InsertPlugIn(VideoFx_ChainSlot(VFXCHAIN_TRACK, track), kInvert, -1, -1))
            return nullptr;
    }
    return project;
}

struct tRENDERER {
    tPROJECT* project;
};

int32_t RenderInto(void* context, int64_t position, BITMAPINFOHEADER* dib, void* bits, void*)
{
    auto* r = static_cast<tRENDERER*>(context);
    BITMAPINFOHEADER* frame = nullptr;
    void* pixels = nullptr;
    tFRAMECACHEENTRY* entry = nullptr;
    const int64_t n = static_cast<int64_t>(static_cast<double>(position) * 1e-7 * kRate + 0.00001);
    if (VideoEngine_RenderProjectFrame(r->project, n, 0, &frame, &pixels, nullptr, &entry, nullptr, 0, nullptr, 0, 0,
                                       -1) != NK_S_OK)
        return -1;
    tPIXVIEW from, to;
    if (PixView_FromDib(&from, frame, pixels, 0) && PixView_FromDib(&to, dib, bits, 0))
        Pixels_Copy(&to, nullptr, &from, nullptr);
    VideoEngine_ReleaseProjectFrame(r->project, 0, entry);
    return 0;
}

bool Cached(tVIDEOCACHECLIENT* client, int64_t n)
{
    const tVIDEOCACHEREQUEST r = {TimeOf(n), VIDEOCACHE_EXACT, 0, 1, nullptr};
    tVIDEOCACHEFRAME* f = nullptr;
    if (VideoCache_LookupFrame(client, &r, &f, 0) != 0)
        return false;
    (void)VideoCache_ReleaseFrame(client, f);
    return true;
}

void SubmitAll(tVIDEOCACHECLIENT* client)
{
    for (int64_t n = 0; n < kFrames; ++n) {
        const tVIDEOCACHEREQUEST r = {TimeOf(n), VIDEOCACHE_EXACT, 0, 1, nullptr};
        (void)VideoCache_QueueRequest(client, &r);
    }
    (void)VideoCache_SubmitRequests(client);
}

// Plays every frame at its time from now: served when the cache holds it then, dropped when not.
void Play(tVIDEOCACHECLIENT* client, int32_t* served, int32_t* dropped)
{
    *served = *dropped = 0;
    const double t0 = Now();
    for (int64_t n = 0; n < kFrames; ++n) {
        const double due = t0 + static_cast<double>(n) / kRate;
        while (Now() < due)
            Sleep(1);
        if (Cached(client, n))
            ++*served;
        else
            ++*dropped;
    }
}

// The preview renderer's callbacks on the bench project.
tPROJECT* g_Project = nullptr;

NKRESULT PreviewRender(int64_t frame, int64_t, int32_t, BITMAPINFOHEADER** dib, void*, void** bits, int32_t* stride,
                       void*, tFRAMECACHEENTRY** entry, uint32_t*, uint32_t, void*)
{
    return VideoEngine_RenderProjectFrame(g_Project, frame, 0, dib, bits, stride, entry, nullptr, 0, nullptr, 0, 0,
                                          -1);
}

NKRESULT PreviewRelease(int32_t, BITMAPINFOHEADER*, void*, tFRAMECACHEENTRY* entry)
{
    return VideoEngine_ReleaseProjectFrame(g_Project, 0, entry);
}

// Playback's clock: real time from the first call.
class CBenchClock final : public IPlayPositionSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetPosition(int64_t* t) override
    {
        *t = static_cast<int64_t>((Now() - start) * 1e7);
        return S_OK;
    }
    double start = Now();
};

struct tSHOWNFRAMES {
    CBenchClock* clock;
    int32_t shown = 0;
    double late = 0;   // seconds past their times, summed
    int64_t last = -1;
};

void CountShown(void* context, const BITMAPINFOHEADER*, const void*, int32_t, int32_t, int64_t time)
{
    auto* s = static_cast<tSHOWNFRAMES*>(context);
    const int64_t n = static_cast<int64_t>(static_cast<double>(time) * 1e-7 * kRate + 0.00001);
    if (n == s->last)
        return;
    s->last = n;
    ++s->shown;
    s->late += std::max(0.0, Now() - s->clock->start - static_cast<double>(n) / kRate);
}

// The renderer plays the project's frames at 30 frames/s from a cold start until the clock passes
// its end; the frames it showed (each once) and their mean lateness.
void PlayPreview(int32_t* shown, double* lateMs)
{
    HWND w = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    INkAXVideoPreview* r = nullptr;
    *shown = 0;
    *lateMs = 0;
    if (!w || NK_FAILED(NkAXFunc_GetVideoPreviewClass2(&r)))
        return;
    tVIDEOFORMATDESC timing;
    VideoFormatDesc_Init(&timing, kRate, 0, 1.0);
    BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), kW, kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    CBenchClock clock;
    tVIDEOPREVIEWINIT init = {&header, &timing, kRate, 0, PreviewRender, PreviewRelease, 0, &clock, nullptr};
    tSHOWNFRAMES counted;
    counted.clock = &clock;
    if (r->Init(w, &init) == S_OK) {
        const RECT out = {0, 0, 320, 180};
        r->SetOutputRect(&out, 0);
        r->SetFrameCallback(CountShown, &counted);
        clock.start = Now();
        r->Play();
        while (Now() - clock.start < kFrames / kRate)
            Sleep(5);
        r->Stop();
        r->SetFrameCallback(nullptr, nullptr);
    }
    r->Release();
    DestroyWindow(w);
    *shown = counted.shown;
    *lateMs = counted.shown ? counted.late / counted.shown * 1000 : 0;
}

} // namespace

// Progress on the error stream, for a run that takes long.
void Step(const char* what)
{
    std::fprintf(stderr, "%.2f %s\n", Now(), what);
    std::fflush(stderr);
}

int main(int argc, char** argv)
{
    if (argc > 1)
        kFrames = std::max(2, std::atoi(argv[1]));
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring dir = std::wstring(temp) + L"tovin_bench_framecache";
    CreateDirectoryW(dir.c_str(), nullptr);
    for (int32_t c = 0; c < 4; ++c) {
        wchar_t name[32];
        swprintf(name, 32, L"\\in%d.avi", c);
        if (!WriteAvi24(dir + name, kW, kH, kFrames, [c](uint8_t* p, int32_t n) { FillFrame(p, c, n); })) {
            std::printf("could not write the clips\n");
            return 1;
        }
    }
    Step("clips written");
    if (!UsePlugIns(dir)) {
        std::printf("the test plug-ins could not be installed\n");
        return 1;
    }
    g_Prefs = g_DefaultPrefs;
    g_Prefs.enableDynamicVideoCaching = 0;
    static const tVIDEOCTXHOOKS hooks = {VideoEngine_BuildContext, VideoEngine_ReleaseContext};
    VideoCtx_SetHooks(&hooks);
    tPROJECT* project = Build(dir);
    if (!project) {
        std::printf("the project could not be built\n");
        return 1;
    }
    tRENDERER renderer = {project};
    Step("project built");

    // The engine on its own: every frame in turn on this thread (the readers opened first).
    BITMAPINFOHEADER* scratch = FrameDib_Alloc(28, kW, kH);
    RenderInto(&renderer, 0, scratch, reinterpret_cast<uint8_t*>(scratch) + scratch->biSize, nullptr);
    double t = Now();
    for (int64_t n = 0; n < kFrames; ++n)
        RenderInto(&renderer, TimeOf(n), scratch, reinterpret_cast<uint8_t*>(scratch) + scratch->biSize, nullptr);
    const double engineFps = kFrames / (Now() - t);
    Step("engine timed");
    FrameDib_Free(scratch);

    if (NK_FAILED(VideoCache_Startup())) {
        std::printf("the cache's worker did not start\n");
        return 1;
    }
    tVIDEOCACHECLIENT* client = nullptr;
    if (NK_FAILED(VideoCache_CreateClient(&client, kFrames + 8))) {
        std::printf("no cache client\n");
        return 1;
    }
    VideoCache_SetClientFormat(client, 28);
    VideoCache_SetClientFrameSize(client, SIZE{kW, kH}, 0);
    VideoCache_SetClientCallbacks(client, RenderInto, &renderer, nullptr, nullptr, nullptr, 0);

    // From cold: playback starts as the worker is handed every frame.
    int32_t coldServed = 0, coldDropped = 0;
    SubmitAll(client);
    Play(client, &coldServed, &coldDropped);
    Step("played from cold");
    auto filled = [&] {
        tVIDEOCACHESTATS s = {};
        VideoCache_GetClientStats(client, &s);
        return s.queued == 0 && s.cached >= kFrames;
    };
    // The fill rate: everything forgotten, then every frame handed over until the worker has them.
    for (t = Now(); !filled();) {
        if (Now() - t > 600) {
            tVIDEOCACHESTATS st = {};
            VideoCache_GetClientStats(client, &st);
            std::printf("the cache did not fill: %d cached, %d queued\n", st.cached, st.queued);
            return 1;
        }
        Sleep(1);
    }
    VideoCache_FlushClient(client);
    t = Now();
    SubmitAll(client);
    while (!filled()) {
        if (Now() - t > 600) {
            std::printf("the cache did not fill\n");
            return 1;
        }
        Sleep(1);
    }
    const double fillFps = kFrames / (Now() - t);
    Step("filled");
    // Warm: every frame is there.
    int32_t warmServed = 0, warmDropped = 0;
    Play(client, &warmServed, &warmDropped);

    std::atomic<LONG> busy{0};
    VideoCache_DestroyClient(client, &busy);

    // The preview renderer for real: every frame drawn by its own thread (no cache worker), then
    // playing ahead through the cache.
    g_Project = project;
    VideoCache_Shutdown();
    int32_t directShown = 0, aheadShown = 0;
    double directLate = 0, aheadLate = 0;
    PlayPreview(&directShown, &directLate);
    Step("preview played alone");
    tPREVIEWPLAYAHEADSTATS ahead = {};
    if (NK_SUCCEEDED(VideoCache_Startup())) {
        PreviewPlayAhead_ResetStats();
        PlayPreview(&aheadShown, &aheadLate);
        PreviewPlayAhead_GetStats(&ahead);
        VideoCache_Shutdown();
    }
    Step("preview played ahead");
    Project_Destroy(project);
    VideoCtx_SetHooks(nullptr);
    for (int32_t c = 0; c < 4; ++c) {
        wchar_t name[32];
        swprintf(name, 32, L"\\in%d.avi", c);
        DeleteFileW((dir + name).c_str());
    }

    std::printf("4 tracks of 1920x1080 at 30 frames/s, one plug-in effect each, %d frames\n", kFrames);
    std::printf("engine render rate: %.1f frames/s; cache fill rate: %.1f frames/s (ratio %.2f)\n", engineFps,
                fillFps, engineFps > 0 ? fillFps / engineFps : 0.0);
    std::printf("playback from cold: %d frames served from the cache, %d dropped\n", coldServed, coldDropped);
    std::printf("playback with the cache warm: %d frames served from the cache, %d dropped\n", warmServed,
                warmDropped);
    std::printf("preview playback, every frame rendered as it is shown: %d of %d frames shown, %.1f ms late on "
                "average\n", directShown, kFrames, directLate);
    std::printf("preview playback ahead through the cache: %d of %d frames shown (%lld from the cache, %lld rendered "
                "at their time, %lld left out), %.1f ms late on average\n", aheadShown, kFrames,
                static_cast<long long>(ahead.served), static_cast<long long>(ahead.rendered),
                static_cast<long long>(ahead.missed), aheadLate);
    return warmServed == kFrames ? 0 : 1;
}
