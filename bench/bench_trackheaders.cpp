// Times the track list: laying out and painting 500 track headers, every control shown (audio
// and video, armed tracks with their meters, fade sliders, keyframe buttons), into an off-screen
// bitmap holding as many as a window can, every track with a name of its own. Prints milliseconds
// per paint (the first one, which draws the parts' pictures, apart) next to one 60 Hz frame,
// and the time of one ganged fader move over 200 selected tracks.
#include "bench/bench_clock.h"
#include "bench/bench_trackview.h"
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "include/track.h"
#include "model/project.h"
#include "model/track.h"
#include "nkkernel.h"
#include "nklist.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/header_layout.h"
#include "tracks/header_paint.h"
#include "tracks/header_pictures.h"
#include "tracks/header_sliders.h"

namespace {

constexpr int kTracks = 500, kRowHeight = 48, kListWidth = 400, kAreaWidth = 200;
constexpr double kFrameMs = 1000.0 / 60.0;

void ListLayout(tTRACKVIEW*, tTVPANE* pane, RECT* remaining)
{
    pane->rect = *remaining;
    pane->width = kListWidth;
    pane->height = remaining->bottom - remaining->top;
    pane->rect.right = pane->rect.left + kListWidth;
    remaining->left += kListWidth;
}

void PaintHeaders(tTRACKVIEW* view, HDC dc)
{
    TrackList_LayoutHeaders(view);
    CHeaderPaintPass pass;
    HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
    tNKLIST* tracks = Project_GetTracks(view->project);
    for (int i = 0; i < tracks->nCount; ++i)
        TrackList_PaintHeader(view, dc, static_cast<tTRACK**>(tracks->pItems)[i]);
    SelectObject(dc, old);
}

const tTVPANEHANDLERS kList = {nullptr, ListLayout, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
} // namespace

int main()
{
    tPROJECT* project = Project_Create();
    if (!project)
        return 1;
    for (int t = 0; t < kTracks; ++t) {
        tTRACK* track = nullptr;
        const bool video = t % 2 == 1;
        // Every name its own, as in a real project: no header shares its name's picture.
        wchar_t name[64];
        swprintf(name, 64, L"Track %d with a long name", t + 1);
        if (Track_Create(&track, project, video ? TRACKTYPE_VIDEO : TRACKTYPE_AUDIO, -1, name) != NK_S_OK)
            return 1;
        track->nHeight = kRowHeight;
        // Every other audio track armed (its meter shown), every video track with its fade slider.
        if (!video && t % 4 == 2)
            track->dwFlags |= TRKF_ARMED;
        if (video)
            track->dwFlags |= TRKF_AUTOMATIONUI;
    }
    const int height = kTracks * kRowHeight + 40;
    TrackView_RegisterClass(GetModuleHandleW(nullptr));
    tTRACKVIEW* view = new tTRACKVIEW;
    TrackView_Init(view, nullptr);
    tMAINVIEWEXT ext = {};
    view->mainExt = &ext;
    view->panes[TVP_TRACKLIST]->handlers = &kList;
    view->panes[TVP_TRACKAREA]->handlers = &kBenchTrackArea;
    view->project = project;
    HWND hwnd = CreateWindowExW(0, L"Quorvane_TrackView", L"", WS_POPUP, 0, 0, kListWidth + kAreaWidth, height,
                                nullptr, nullptr, GetModuleHandleW(nullptr), view);
    if (!hwnd)
        return 1;
    BenchView_Pump();
    TrackView_Layout(view, kListWidth + kAreaWidth, height);
    TrackView_UpdateTrackLayout(view);

    HDC screen = GetDC(hwnd);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kListWidth, height);
    HGDIOBJ old = SelectObject(mem, bitmap);
    // The first paint draws every part's picture; the paints after copy them.
    const double firstStart = Now();
    PaintHeaders(view, mem);
    GdiFlush();
    const double first = (Now() - firstStart) * 1000;
    // What one paint showed: the headers laid out and the controls each has.
    int shown = 0, controls = 0;
    tNKLIST* tracks = Project_GetTracks(project);
    const uint32_t codes[] = {TLH_NUMBER, TLH_NAME, TLH_MINIMISE, TLH_MAXIMISE, TLH_MUTE, TLH_SOLO, TLH_ARM,
                              TLH_INVERTPHASE, TLH_FX, TLH_AUTOMATION, TLH_FADER, TLH_SLIDER, TLH_METER,
                              TLH_TRACKMOTION, TLH_BYPASSBLUR, TLH_LEVEL, TLH_VSLIDER, TLH_COMPOSITEMODE,
                              TLH_MAKEPARENT, TLH_MAKECHILD, TLH_RECORDINPUT};
    for (int i = 0; i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if (!TrackList_GetRowUi(view, t))
            continue;
        ++shown;
        for (uint32_t c : codes) {
            const RECT r = TrackList_GetControlRect(view, t, c);
            controls += r.right > r.left && r.bottom > r.top;
        }
    }
    constexpr int kPaints = 20;
    std::vector<double> times;
    for (int i = 0; i < kPaints; ++i) {
        const double start = Now();
        PaintHeaders(view, mem);
        GdiFlush();
        times.push_back((Now() - start) * 1000);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("bench_trackheaders: the painted pixels' checksum %016llx\n",
                static_cast<unsigned long long>(BenchView_Checksum(mem, bitmap, old, kListWidth, height)));
    BITMAPINFO bi = BenchView_TopDown32(kListWidth, height);
    std::vector<double> layouts;
    for (int i = 0; i < kPaints; ++i) {
        const double start = Now();
        TrackList_LayoutHeaders(view);
        layouts.push_back((Now() - start) * 1000);
    }
    std::sort(layouts.begin(), layouts.end());
    int32_t pictures = 0;
    int64_t pictureBytes = 0;
    HeaderPicture_GetCounts(&pictures, &pictureBytes);
    std::printf("bench_trackheaders: %d part pictures held (%lld bytes), %d whole headers\n", pictures,
                static_cast<long long>(pictureBytes), HeaderPicture_GetWholeCount());
    std::printf("bench_trackheaders: the first paint, drawing the pictures: %.2f ms\n", first);
    std::printf("bench_trackheaders: the layout alone: median %.2f ms\n", layouts[layouts.size() / 2]);
    // The same into a 32-bit DIB section (drawn by the process itself, not the display server).
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib) {
        HGDIOBJ previous = SelectObject(mem, dib);
        std::vector<double> dibTimes;
        for (int i = 0; i < kPaints; ++i) {
            const double start = Now();
            PaintHeaders(view, mem);
            GdiFlush();
            dibTimes.push_back((Now() - start) * 1000);
        }
        std::sort(dibTimes.begin(), dibTimes.end());
        std::printf("bench_trackheaders: into a DIB section: median %.2f ms\n", dibTimes[dibTimes.size() / 2]);
        SelectObject(mem, previous);
        DeleteObject(dib);
    }
    // A window is at most as tall as the display server allows: the headers it holds are timed,
    // and the time of all 500 follows from the time of each.
    const double each = shown > 0 ? median / shown : 0;
    std::printf("bench_trackheaders: %d headers laid out and painted (%d controls shown): median %.2f ms, "
                "%.3f ms a header; %d headers: %.1f ms; one 60 Hz frame is %.1f ms (ratio %.2f)\n",
                shown, controls, median, each, kTracks, each * kTracks, kFrameMs, each * kTracks / kFrameMs);
    // What a window shows of them: a list pane as tall as this display paints its rows only.
    const int screenRows = (GetSystemMetrics(SM_CYSCREEN) + kRowHeight - 1) / kRowHeight;
    std::printf("bench_trackheaders: a list pane as tall as the display shows %d headers: %.2f ms (ratio %.2f)\n",
                screenRows, each * screenRows, each * screenRows / kFrameMs);
    // A ganged fader move: 200 selected audio tracks follow the grabbed one, a move at a time.
    {
        int selected = 0;
        tTRACK* grabbed = nullptr;
        for (int i = 0; i < tracks->nCount && selected < 200; ++i) {
            tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
            if (t->nType != TRACKTYPE_AUDIO)
                continue;
            Track_SetFlags(t, TRKF_SELECTED, TRKF_SELECTED);
            grabbed = grabbed ? grabbed : t;
            ++selected;
        }
        constexpr int kMoves = 50;
        std::vector<double> moves;
        TrackList_BeginSliderGesture(view, grabbed, SLIDERSRC_VOLUME, 1, 1);
        for (int i = 0; i < kMoves; ++i) {
            const double start = Now();
            TrackList_GangSliderMove(view, grabbed, SLIDERSRC_VOLUME, -300 + i * 4);
            moves.push_back((Now() - start) * 1000);
        }
        TrackList_EndSliderGesture(view, grabbed, SLIDERSRC_VOLUME, 0);
        std::sort(moves.begin(), moves.end());
        const double move = moves[moves.size() / 2];
        std::printf("bench_trackheaders: a ganged fader move over %d selected tracks: median %.3f ms; one 60 Hz "
                    "frame is %.1f ms (ratio %.3f)\n", selected, move, kFrameMs, move / kFrameMs);
    }
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(hwnd, screen);
    DestroyWindow(hwnd);
    view->mainExt = nullptr;
    delete ext.listPane;
    Project_Destroy(project);
    return 0;
}
