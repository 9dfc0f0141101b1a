// Times the track area: a full paint of a 1920 x 1080 area holding 32 tracks of 200 visible events
// each (into an off-screen bitmap of that size, and through the window), and a 60-pixel scroll,
// which blits the window and repaints the uncovered strip. Prints milliseconds per operation.
#include "bench/bench_clock.h"
#include "bench/bench_trackview.h"
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "include/prefs.h"
#include "include/track.h"
#include "model/event.h"
#include "model/project.h"
#include "nklist.h"
#include "model/track.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

namespace {

// The least a window can do for a scroll: the same blit and an empty paint of the uncovered strip.
LRESULT CALLBACK BareProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

int main()
{
    constexpr int kWidth = 1920, kHeight = 1080, kTracks = 32, kEvents = 200;
    constexpr int64_t kEventLength = 4000000, kGap = 1000000;   // 0.4 s events 0.1 s apart
    tPROJECT* project = Project_Create();
    if (!project)
        return 1;
    for (int t = 0; t < kTracks; ++t) {
        tTRACK* track = nullptr;
        if (Track_Create(&track, project, t % 4 == 3 ? TRACKTYPE_VIDEO : TRACKTYPE_AUDIO, -1, L"Track") != NK_S_OK)
            return 1;
        track->nHeight = kHeight / kTracks;
        for (int e = 0; e < kEvents; ++e) {
            tEVENT* event = nullptr;
            Event_CreateEmpty(&event, project, track, (int64_t)e * (kEventLength + kGap) + t * 20000, kEventLength);
            if (event && e % 7 == 0)
                Event_SetFlagBits(event, EVF_SELECTED, 1);
        }
    }
    Project_UpdateLength(project, 1, 0);
    const int64_t visible = (int64_t)kEvents * (kEventLength + kGap);

    HWND hwnd = nullptr;
    tTRACKVIEW* view = BenchView_Create(project, visible * 4, visible, kWidth, kHeight, &hwnd);
    if (!view)
        return 1;
    TrackView_SetSelectionEx(view, visible / 3, visible / 5, 0);
    UpdateWindow(hwnd);

    HDC screen = GetDC(hwnd);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    HGDIOBJ old = SelectObject(mem, bitmap);
    const RECT all = {0, 0, kWidth, kHeight};
    constexpr int kPaints = 40;
    TrackView_Paint(view, mem, &all, 1);
    double start = Now();
    for (int i = 0; i < kPaints; ++i)
        TrackView_Paint(view, mem, &all, 1);
    const double offscreen = (Now() - start) * 1000 / kPaints;
    int items = view->displayList ? view->displayList->count : 0;
    start = Now();
    for (int i = 0; i < kPaints; ++i) {
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
    }
    GdiFlush();
    const double windowed = (Now() - start) * 1000 / kPaints;

    // Scrolls of 60 pixels: blit, then paint the strip.
    constexpr int kScrolls = 200;
    const int64_t step = TrackView_PixelsToDuration(view, 60);
    double blit = 0;
    const int paintsBefore = view->paintCount;
    start = Now();
    for (int i = 0; i < kScrolls; ++i) {
        const double t0 = Now();
        TrackView_SetVisibleRange(view, view->leftTime + (i % 20 < 10 ? step : -step), view->visibleSpan, TVR_SYSTEM);
        blit += Now() - t0;
        UpdateWindow(hwnd);
    }
    GdiFlush();
    const double scroll = (Now() - start) * 1000 / kScrolls;
    blit = blit * 1000 / kScrolls;
    const int stripPaints = view->paintCount - paintsBefore;

    // The same scrolls one at a time, each until the message loop has nothing left to do (so that the
    // picture reached the screen), in rounds that alternate with a bare window of the same size
    // scrolled the same way, so that both meet the same load: the medians and their ratio.
    WNDCLASSW bareClass = {};
    bareClass.lpfnWndProc = BareProc;
    bareClass.hInstance = GetModuleHandleW(nullptr);
    bareClass.lpszClassName = L"BenchBareScroll";
    RegisterClassW(&bareClass);
    HWND bare = CreateWindowExW(0, L"BenchBareScroll", L"", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    std::vector<double> ours, least;
    constexpr int kRounds = 20, kPerRound = 20;
    for (int round = 0; round < kRounds && bare; ++round) {
        const bool bareFirst = (round & 1) != 0;
        for (int pass = 0; pass < 2; ++pass) {
            const bool isBare = (pass == 0) == bareFirst;
            HWND shown = isBare ? bare : hwnd;
            ShowWindow(isBare ? hwnd : bare, SW_HIDE);
            ShowWindow(shown, SW_SHOWNA);
            UpdateWindow(shown);
            BenchView_Pump();
            const RECT area = {0, 0, kWidth, kHeight};
            for (int i = 0; i < kPerRound; ++i) {
                const int dx = i % 2 == 0 ? -60 : 60;
                const double t0 = Now();
                if (isBare)
                    ScrollWindowEx(bare, dx, 0, &area, &area, nullptr, nullptr, SW_INVALIDATE);
                else
                    TrackView_SetVisibleRange(view, view->leftTime + (dx < 0 ? step : -step), view->visibleSpan,
                                              TVR_SYSTEM);
                UpdateWindow(shown);
                // Back in the message loop with nothing to do: the picture goes to the screen.
                BenchView_Pump();
                (isBare ? least : ours).push_back((Now() - t0) * 1000);
            }
        }
    }
    ShowWindow(hwnd, SW_SHOWNA);
    if (bare)
        DestroyWindow(bare);
    const double ourMedian = BenchView_Median(ours), leastMedian = BenchView_Median(least);
    std::printf("bench_trackpaint: 60-pixel scroll, median of %zu in interleaved rounds: %.2f ms; a bare window's "
                "scroll: %.2f ms (ratio %.2f)\n",
                ours.size(), ourMedian, leastMedian, leastMedian > 0 ? ourMedian / leastMedian : 0.0);

    // The strip a scroll uncovers, painted on its own.
    const RECT strip = {kWidth - 60, 0, kWidth, kHeight};
    start = Now();
    for (int i = 0; i < kScrolls; ++i)
        TrackView_Paint(view, mem, &strip, 1);
    const double stripPaint = (Now() - start) * 1000 / kScrolls;
    std::printf("bench_trackpaint: a 60-pixel strip painted alone: %.2f ms\n", stripPaint);

    std::printf("bench_trackpaint: full paint of %dx%d, %d tracks x %d events (%d items): %.2f ms off screen, "
                "%.2f ms through the window (goal under 16 ms)\n",
                kWidth, kHeight, kTracks, kEvents, items, offscreen, windowed);
    std::printf("bench_trackpaint: 60-pixel scroll: %.2f ms, of which %.2f ms the blit (goal under 4 ms; %d strip "
                "paints)\n", scroll, blit, stripPaints);

    // The video tracks with their layers apart: every cut between their events is marked in the band.
    tNKLIST* tracks = Project_GetTracks(project);
    for (int t = 0; tracks && t < tracks->nCount; ++t) {
        tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[t];
        if (track->nType == TRACKTYPE_VIDEO) {
            Track_SetFlags(track, TRKF_LAYERSEXPANDED, TRKF_LAYERSEXPANDED);
            track->nWantedPart = 0;   // the rows keep their heights: the same area as before
        }
    }
    TrackView_Paint(view, mem, &all, 1);
    start = Now();
    for (int i = 0; i < kPaints; ++i)
        TrackView_Paint(view, mem, &all, 1);
    const double layered = (Now() - start) * 1000 / kPaints;
    std::printf("bench_trackpaint: full paint with the video tracks' layers apart (%d items): %.2f ms off screen\n",
                view->displayList ? view->displayList->count : 0, layered);
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(hwnd, screen);
    DestroyWindow(hwnd);
    delete view;
    Project_Destroy(project);
    return 0;
}
