// Times the thumbnail strips of video events: a 1920 x 480 track area of 4 video tracks holding 200
// events of a 640 x 360 AVI. It prints how long the thumbnails take to arrive from the background
// frame cache after the first paint, a full paint once they are cached (goal: within a frame at
// 60 Hz, 16.7 ms), and 60-pixel scrolls with the strips asking for the frames uncovered.
#include "bench/bench_avi.h"
#include "bench/bench_clock.h"
#include "bench/bench_trackview.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "include/prefs.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/event.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "video/video_cache.h"
#include "video/video_engine.h"

namespace {

const int32_t kW = 640, kH = 360, kFrames = 300;
const int kWidth = 1920, kHeight = 480, kTracks = 4, kPerTrack = 50;
const int64_t kSecond = 10000000;

// Removes the clip and its folder however the program ends.
struct tCLEANUP {
    std::wstring path, dir;
    ~tCLEANUP()
    {
        // The file goes first, because RemoveDirectoryW removes only an empty folder.
        DeleteFileW(path.c_str());
        RemoveDirectoryW(dir.c_str());
    }
};

} // namespace

int main()
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring dir = std::wstring(temp) + L"tovin_bench_thumbs";
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring path = dir + L"\\clip.avi";
    // Holds its own copies of both paths. At the normal end of main it is destroyed after the
    // project and the cache have been shut down.
    const tCLEANUP cleanUp = {path, dir};
    // Draws frame n from its number, so that neighbouring frames differ. A row is 640 * 3 = 1920
    // bytes, already a multiple of four, so p can run on from row to row without skipping padding.
    if (!WriteAvi24(path, kW, kH, kFrames, [](uint8_t* p, int32_t n) {
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x, p += 3) {
                    p[0] = (uint8_t)(x + n * 7);
                    p[1] = (uint8_t)(y + n * 3);
                    p[2] = (uint8_t)((x ^ y) + n);
                }
        })) {
        std::printf("could not write the clip\n");
        return 1;
    }
    g_Prefs = g_DefaultPrefs;
    // Static, so the pointer handed over stays valid for as long as the program runs.
    static const tVIDEOCTXHOOKS hooks = {VideoEngine_BuildContext, VideoEngine_ReleaseContext};
    VideoCtx_SetHooks(&hooks);
    if (NK_FAILED(VideoCache_Startup())) {
        std::printf("the cache's worker did not start\n");
        return 1;
    }
    tPROJECT* project = Project_Create();
    tMEDIA* media = nullptr;
    if (!project || NK_FAILED(MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &media, 0, nullptr))) {
        std::printf("the clip could not be opened\n");
        return 1;
    }
    std::vector<tEVENT*> events;
    for (int t = 0; t < kTracks; ++t) {
        tTRACK* track = nullptr;
        if (Track_Create(&track, project, TRACKTYPE_VIDEO, -1, L"Video") != NK_S_OK)
            return 1;
        // Four rows of 120 pixels fill the 480 of the view exactly.
        track->nHeight = kHeight / kTracks;
        for (int k = 0; k < kPerTrack; ++k) {
            tEVENT* e = nullptr;
            Event_CreateEmpty(&e, project, track, (int64_t)k * kSecond, kSecond);
            tTAKE source{};
            // The events step through nine one-second parts of the clip: event 8 starts 8 s in,
            // event 9 at 0 again. Neighbours on a track therefore show different frames.
            source.nOffset = (int64_t)(k % 9) * kSecond;
            source.nLength = kSecond;
            // The result of Event_CreateEmpty is not kept, so a null e is what tells of its
            // failure.
            if (!e || Event_AddTake(project, e, media, &source, 0, 1, 1) != NK_S_OK)
                return 1;
            events.push_back(e);
        }
        // Built once for each track after its last event, not after every one.
        Track_BuildSegments(track, 1);
    }
    Project_UpdateLength(project, 1, 0);
    const int64_t visible = (int64_t)kPerTrack * kSecond;

    HWND hwnd = nullptr;
    // 50 s are in view, so an event is 1920 / 50 = 38.4 pixels wide. The range is four times that,
    // which leaves the scrolls below room to move.
    tTRACKVIEW* view = BenchView_Create(project, visible * 4, visible, kWidth, kHeight, &hwnd);
    if (!view)
        return 1;

    // The first paint asks for every event's frames; the arrivals repaint their rows.
    double start = Now();
    InvalidateRect(hwnd, nullptr, FALSE);
    // Sends WM_PAINT at once instead of leaving it to the message loop, so the first paint is done
    // when this returns.
    UpdateWindow(hwnd);
    // An event counts as ready with its first cached frame. s is cleared for each one, so no event
    // is judged by the figures of the one before.
    auto allCached = [&] {
        for (tEVENT* e : events) {
            tVIDEOCACHESTATS s = {};
            VideoCache_GetClientStats(ThumbCache_GetClient(e), &s);
            if (s.cached < 1)
                return false;
        }
        return true;
    };
    while (!allCached() && Now() - start < 60) {
        BenchView_Pump();
        // Sleeps until a message comes, but at most 5 ms, so the arrival time is found to within
        // about that. MWMO_INPUTAVAILABLE makes it return for messages already waiting in the
        // queue as well.
        MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    const double arrival = Now() - start;
    if (!allCached()) {
        std::printf("bench_thumbs: the thumbnails did not arrive within a minute\n");
        return 1;
    }
    // Handles the repaints the last arrivals asked for, so they do not fall into the timed paints.
    BenchView_Pump();

    HDC screen = GetDC(hwnd);
    HDC mem = CreateCompatibleDC(screen);
    // Made from the window's DC, not from mem: a new memory DC holds a monochrome bitmap, and one
    // compatible with it would be monochrome too.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    HGDIOBJ old = SelectObject(mem, bitmap);
    const RECT all = {0, 0, kWidth, kHeight};
    constexpr int kPaints = 40;
    std::vector<double> paints;
    for (int i = 0; i < kPaints; ++i) {
        const double t0 = Now();
        TrackView_Paint(view, mem, &all, 1);
        // Without the flush, drawing that GDI has batched could be left out of this paint's time
        // and counted in the next.
        GdiFlush();
        paints.push_back((Now() - t0) * 1000);
    }
    std::vector<double> windowed;
    for (int i = 0; i < kPaints; ++i) {
        const double t0 = Now();
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
        GdiFlush();
        windowed.push_back((Now() - t0) * 1000);
    }

    // Summed before the scrolls, which ask for further frames.
    int64_t rendered = 0, failed = 0;
    for (tEVENT* e : events) {
        tVIDEOCACHESTATS s = {};
        VideoCache_GetClientStats(ThumbCache_GetClient(e), &s);
        rendered += s.rendered;
        failed += s.declined;
    }
    // Reads what the last timed paint left in the bitmap, so it has to come before the bare paints
    // draw over it.
    const uint64_t withSum = BenchView_Checksum(mem, bitmap, old, kWidth, kHeight);
    // Turns the thumbnails off for the paints to compare with; they are turned on again before the
    // scrolls, which need them.
    g_Prefs.drawVideoFrames = 0;
    std::vector<double> bare;
    for (int i = 0; i < kPaints; ++i) {
        const double t0 = Now();
        TrackView_Paint(view, mem, &all, 1);
        GdiFlush();
        bare.push_back((Now() - t0) * 1000);
    }
    const uint64_t bareSum = BenchView_Checksum(mem, bitmap, old, kWidth, kHeight);
    g_Prefs.drawVideoFrames = 1;
    std::printf("bench_thumbs: %lld frames rendered, %lld declined; the same paint without thumbnails %.2f ms\n",
                (long long)rendered, (long long)failed, BenchView_Median(bare));
    // What was painted, as numbers: a change to the paint's speed must leave them as they were.
    std::printf("bench_thumbs: the painted pixels' checksums %016llx with thumbnails, %016llx without\n",
                (unsigned long long)withSum, (unsigned long long)bareSum);

    // Scrolls of 60 pixels back and forth: the blit, the strip's paint with its requests.
    const int64_t step = TrackView_PixelsToDuration(view, 60);
    std::vector<double> scrolls;
    for (int i = 0; i < 200; ++i) {
        const double t0 = Now();
        // Ten steps one way, then ten back, so the view is where it began after every 20 scrolls.
        // A step is about 1.56 s, so the view moves at most some 15.6 s from its start, and the
        // later rounds pass over frames already asked for.
        TrackView_SetVisibleRange(view, view->leftTime + (i % 20 < 10 ? step : -step), view->visibleSpan, TVR_SYSTEM);
        UpdateWindow(hwnd);
        BenchView_Pump();
        scrolls.push_back((Now() - t0) * 1000);
    }
    std::printf("bench_thumbs: %d video events on %d tracks, %dx%d: thumbnails arrived %.0f ms after the first paint\n",
                kTracks * kPerTrack, kTracks, kWidth, kHeight, arrival * 1000);
    // A screen narrower than the view shows (and paints) only its part of the window.
    const int shown = std::min(kWidth, GetSystemMetrics(SM_CXSCREEN));
    std::printf("bench_thumbs: full paint with the thumbnails cached, median %.2f ms off screen, %.2f ms through "
                "the window, %d of its %d pixels on the screen (goal under 16.7 ms)\n",
                BenchView_Median(paints), BenchView_Median(windowed), shown, kWidth);
    std::printf("bench_thumbs: 60-pixel scroll, median %.2f ms\n", BenchView_Median(scrolls));

    // A bitmap cannot be deleted while it is selected into a DC, so the old one is put back first.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(hwnd, screen);
    // The window shows the project, and the project's events have clients in the cache, so they
    // are taken down in that order, with the cache last.
    DestroyWindow(hwnd);
    Project_Destroy(project);
    VideoCache_Shutdown();
    return 0;
}
