// Times source frames at 1920 x 1080: an uncompressed AVI through its reader, and BMP stills read
// as an image sequence (each file opened and read); then a frame served from the render engine's output cache (the slices
// cooked and keyed, the frame found) and a frame rendered from the AVI. Prints frames per second
// and microseconds; writes frame 7 of the clip, rows top first, for the script to compare.
#include "bench/bench_avi.h"
#include "bench/bench_clock.h"

#include <windows.h>

#include "media/media.h"
#include "model/event.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "nkfileio.h"
#include "video/frame_cache.h"
#include "video/video_engine.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes its own clip and stills from one pixel formula, then reads them back through the file
// readers and, last, through the render engine. StreamOf gives the video stream of either kind of
// reader, and each frame taken from it is handed back before the next. The bytes touched while
// reading add up in one sum that decides the exit code, so the reads have a visible result and
// cannot be optimised away. The engine part opens the same AVI as project media, so the clip must
// be written first.
const int32_t kW = 1920, kH = 1080, kFrames = 30;
// 1920 * 3 = 5,760 bytes a row, already a multiple of four, so the rows need no padding; a frame
// is 6,220,800 bytes.
const uint32_t kStride = kW * 3, kImage = kStride * kH;


// A frame's pixels: a gradient that moves with the frame number.
void FillFrame(uint8_t* p, int32_t n)
{
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            uint8_t* q = p + static_cast<size_t>(y) * kStride + x * 3;
            // The casts keep the low byte, so the gradient wraps: x = 300 in frame 7 gives 321,
            // stored as 65.
            q[0] = static_cast<uint8_t>(x + n * 3);
            q[1] = static_cast<uint8_t>(y + n * 5);
            q[2] = static_cast<uint8_t>((x ^ y) + n);
        }
}


bool WriteAvi(const std::wstring& path)
{
    return WriteAvi24(path, kW, kH, kFrames, [](uint8_t* p, int32_t n) { FillFrame(p, n); });
}

// Writes frame n as a 24-bit BMP. The caller's buffer must hold kImage bytes; it is overwritten
// here, so one buffer serves all the stills.
bool WriteBmp(const std::wstring& path, int32_t n, std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> h = {'B', 'M'};
    // The file header: total size 6,220,854, a reserved zero, and the pixels' offset, 54, which is
    // 14 bytes of file header plus 40 of info header.
    Put32(h, 54 + kImage);
    Put32(h, 0);
    Put32(h, 54);
    // The planes and bit count are two 16-bit fields written as one value, planes in the low half.
    // The positive height means that rows are stored bottom first.
    const uint32_t bih[10] = {40, kW, kH, (24u << 16) | 1, 0, kImage, 2835, 2835, 0, 0};
    for (uint32_t v : bih)
        Put32(h, v);
    FillFrame(pixels.data(), n);
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = WriteAll(f, h.data(), h.size()) && WriteAll(f, pixels.data(), pixels.size());
    CloseHandle(f);
    return ok;
}

// Returns the reader's first video stream, or null when there is none. The caller owns the
// reference: QueryInterface adds one for the result, and the one on the general stream object is
// released here.
INkVideoStream* StreamOf(INkFileReader* r)
{
    INkMediaStream* obj = nullptr;
    INkVideoStream* v = nullptr;
    if (SUCCEEDED(r->CreateStream(&obj, NKFIO_STREAM_VIDEO, 0, 0, 0, nullptr)) && obj) {
        obj->QueryInterface(IID_INkVideoStream, reinterpret_cast<void**>(&v));
        obj->Release();
    }
    return v;
}

// Reads every frame once, touching a byte of every page; the best of three passes in frames/s.
double ReadAll(INkVideoStream* v, int64_t count, uint64_t* sum)
{
    double best = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const double t0 = Now();
        for (int64_t n = 0; n < count; ++n) {
            void* pixels = nullptr;
            const BITMAPINFOHEADER* h = nullptr;
            if (v->GetFrame(n, &pixels, nullptr, &h, nullptr, nullptr, 0, nullptr) != S_OK)
                return 0;
            const uint8_t* p = static_cast<const uint8_t*>(pixels);
            // One byte in 4,096 makes 1,519 reads for a full frame, enough to bring in each page
            // at little cost beside the decoding.
            for (uint32_t k = 0; k < h->biSizeImage; k += 4096)
                *sum += p[k];
            v->ReleaseFrame(pixels);
        }
        const double fps = static_cast<double>(count) / (Now() - t0);
        if (fps > best)
            best = fps;
    }
    return best;
}

int64_t g_Fake;
// A clock that moves 1,000,000 units per reading, whatever time has really passed, so work
// measured between two readings looks slow however fast it ran.
int64_t SlowClock()
{
    return g_Fake += 1000000;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::printf("usage: bench_video <folder>\n");
        return 2;
    }
    const std::wstring dir = argv[1];
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring avi = dir + L"\\same.avi";
    if (!WriteAvi(avi)) {
        std::printf("could not write the clip\n");
        return 1;
    }
    std::vector<uint8_t> pixels(kImage);
    for (int32_t n = 0; n < kFrames; ++n) {
        wchar_t name[32];
        // Numbered from 0000 without gaps, because the sequence reader below is given just the
        // first name and the count.
        swprintf(name, 32, L"\\still%04d.bmp", n);
        if (!WriteBmp(dir + name, n, pixels))
            return 1;
    }
    INkFileIOManager* manager = nullptr;
    if (FAILED(NkFileIO_CreateFileIOManagerKeyedEx2(reinterpret_cast<void**>(&manager), nullptr, 0, 0)))
        return 1;
    uint64_t sum = 0;
    INkFileReader* reader = nullptr;
    if (FAILED(manager->OpenReader(avi.c_str(), &reader)))
        return 1;
    INkVideoStream* v = StreamOf(reader);
    const double aviFps = ReadAll(v, kFrames, &sum);
    {
        // Frame 7, rows top first, as the reference decoder writes it.
        void* p = nullptr;
        const BITMAPINFOHEADER* h = nullptr;
        v->GetFrame(7, &p, nullptr, &h, nullptr, nullptr, 0, nullptr);
        HANDLE f = CreateFileW((dir + L"\\ours7.raw").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // Memory holds the bottom row first, so counting y down from 1079 writes the top row of
        // the picture first.
        for (int32_t y = kH - 1; y >= 0; --y)
            WriteAll(f, static_cast<const uint8_t*>(p) + static_cast<size_t>(y) * kStride, kStride);
        CloseHandle(f);
        v->ReleaseFrame(p);
    }
    v->Release();
    reader->Release();
    // Stills keep their pixels once read: every pass reads through a new sequence.
    double bmpFps = 0;
    for (int pass = 0; pass < 3; ++pass) {
        void* seq = nullptr;
        if (FAILED(NkFileIO_CreateImageSequenceReader(manager, (dir + L"\\still0000.bmp").c_str(), kFrames, 25.0,
                                                      &seq)))
            return 1;
        // The span starts after the sequence is made but takes in opening the stream, all 30
        // frames and releasing the stream.
        const double t0 = Now();
        v = StreamOf(static_cast<INkFileReader*>(seq));
        for (int64_t n = 0; n < kFrames; ++n) {
            void* p = nullptr;
            const BITMAPINFOHEADER* h = nullptr;
            if (v->GetFrame(n, &p, nullptr, &h, nullptr, nullptr, 0, nullptr) != S_OK)
                return 1;
            for (uint32_t k = 0; k < h->biSizeImage; k += 4096)
                sum += static_cast<const uint8_t*>(p)[k];
            v->ReleaseFrame(p);
        }
        v->Release();
        static_cast<INkFileReader*>(seq)->Release();
        const double fps = kFrames / (Now() - t0);
        if (fps > bmpFps)
            bmpFps = fps;
    }
    manager->Release();
    std::printf("avi_fps %.1f\n", aviFps);
    std::printf("bmp_fps %.1f\n", bmpFps);

    // The engine: one frame cached, then served again and again.
    static const tVIDEOCTXHOOKS hooks = {VideoEngine_BuildContext, VideoEngine_ReleaseContext};
    // Installed before the project is made and removed after it is destroyed, so the video context
    // is built and released by the same engine. The table is static and so outlives both.
    VideoCtx_SetHooks(&hooks);
    tPROJECT* project = Project_Create();
    tVIDEOFORMATDESC timing;
    VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
    SIZE size = {kW, kH};
    VideoCtx_SetFormat(project, 0, 28, &timing, &size, 25.0);
    tTRACK* track = nullptr;
    Track_Create(&track, project, TRACKTYPE_VIDEO, -1, nullptr);
    tMEDIA* media = nullptr;
    MediaPool_FindOrOpen(&project->mediaPool, avi.c_str(), &media, 0, nullptr);
    tEVENT* e = nullptr;
    // 12,000,000 units are 1.2 s, which at 25 frames/s is the clip's 30 frames; the frames
    // rendered below, 3 and 10 to 24, all fall inside.
    Event_CreateEmpty(&e, project, track, 0, 12000000);
    tTAKE source{};
    source.nLength = 12000000;
    Event_AddTake(project, e, media, &source, 0, 1, 1);
    Track_BuildSegments(track, 1);
    tFRAMECACHEENTRY* entry = nullptr;
    // Renders project frame n and gives the result back at once. The release depends on success,
    // since a failed render hands over no frame to release.
    auto render = [&](int64_t n) {
        NKRESULT hr = VideoEngine_RenderProjectFrame(project, n, 0, nullptr, nullptr, nullptr, &entry, nullptr, 0,
                                                     nullptr, 0, 0, -1);
        if (hr == NK_S_OK)
            VideoEngine_ReleaseProjectFrame(project, 0, entry);
        return hr;
    };
    // The slow clock covers just this first render of frame 3, the one the cache loop asks for
    // again. The normal clock is back before the timing starts.
    VideoEngine_SetClock(SlowClock);
    if (render(3) != NK_S_OK) {
        std::printf("the engine rendered nothing\n");
        return 1;
    }
    VideoEngine_SetClock(nullptr);
    const int kHits = 500;
    double t0 = Now();
    int hits = 0;
    tVIDEORENDERSTATS stats;
    for (int i = 0; i < kHits; ++i) {
        render(3);
        VideoEngine_GetLastStats(&stats);
        // Counted and printed beside the time, so a run in which some frames were rendered again
        // can be told from one served wholly from the cache.
        hits += stats.cacheHit;
    }
    const double hitUs = (Now() - t0) / kHits * 1e6;
    t0 = Now();
    // The engine has rendered just frame 3 so far, so these 15 frames are new to it and must come
    // from the clip.
    for (int n = 10; n < 25; ++n)
        render(n);
    const double renderFps = 15 / (Now() - t0);
    std::printf("engine frame served from the cache: %.1f us (%d of %d were hits)\n", hitUs, hits, kHits);
    std::printf("engine frames rendered from the clip at 1920x1080: %.1f frames/s\n", renderFps);
    Project_Destroy(project);
    VideoCtx_SetHooks(nullptr);
    // The pattern is not all zeros, so a zero sum means that no pixels were really read, and the
    // run counts as failed.
    return sum == 0 ? 1 : 0;
}
