// Times the keyframe strip: a paint of 10 rows of 10,000 keyframes each across 1,920 pixels (with
// and without gradients, ms per paint) and a mouse drag of 1,000 selected keyframes among the
// current row's 10,000 (ms per pointer step, the edit open as in a real drag; goal 16 ms).
#include "bench/bench_clock.h"
#include <windows.h>

#include <cstdio>

#include "include/prefs.h"
#include "plugins/videofx/keyframe_curves.h"
#include "timeline/timeline.h"
#include "tracks/keyframes/keyframe_strip.h"
#include "tests/tracks/memory_keyframe_source.h"

int main()
{
    g_Prefs = g_DefaultPrefs;
    // These settings come after the copy of the defaults, which would overwrite them.
    g_Prefs.enableSnapping = 0;
    g_Prefs.headerWidth = 140;
    KeyframeCurves_Init(&g_KeyframeCurves);
    TrackView_RegisterClass(GetModuleHandleW(nullptr));
    const int64_t second = 10000000;
    CMemorySource mem;
    mem.length = 600 * second;
    mem.rows.resize(10);
    // Keyframes lie 60 ms apart over the 600 s, and row r is shifted by r units of 100 ns, so no
    // two rows share a time. The int64_t cast matters: 9999 * 600 * second is about 6e13, far
    // beyond 32 bits. Flag bit 1 marks a keyframe as selected: every tenth of row 0, 1,000 in all.
    for (int r = 0; r < 10; ++r)
        for (int i = 0; i < 10000; ++i)
            mem.rows[r].push_back({int64_t(i) * 600 * second / 10000 + r, 0, i % 6, r == 0 && i % 10 == 0 ? 1u : 0u, 0});
    HWND parent = CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE, 0, 0, 2066 + 4, 400, nullptr, nullptr, nullptr,
                                  nullptr);
    tKEYFRAMESTRIP* strip = nullptr;
    KeyframeStrip_Create(&strip, parent);
    RECT r = {0, 0, 2066 + 4, 400};
    HWND hwnd = KeyframeStrip_CreateWindow(strip, parent, 1009, &r);
    tKEYFRAMESOURCE src = mem.Source(KFSOURCE_EVENT, 0);
    KeyframeStrip_SetSource(strip, &src);
    const RECT area = strip->view.panes[TVP_TRACKAREA]->rect;
    std::printf("bench_keyframe_strip: %d rows visible, keyframe area %ld pixels wide\n", strip->visibleRows,
                area.right - area.left);

    HDC screen = GetDC(hwnd);
    HDC dc = CreateCompatibleDC(screen);
    // As large as the window rectangle above, so area can be used unchanged in window coordinates.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 2070, 400);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int gradients = 0; gradients < 2; ++gradients) {
        g_Prefs.drawKeyframeGradients = gradients;
        const int kPaints = 20;
        // One untimed paint per setting keeps first-time costs out of the mean of the 20 that
        // follow.
        TrackView_Paint(&strip->view, dc, &area, 1);
        const double start = Now();
        for (int i = 0; i < kPaints; ++i)
            TrackView_Paint(&strip->view, dc, &area, 1);
        const double seconds = Now() - start;
        std::printf("bench_keyframe_strip: paint of 10 rows x 10000 keyframes at 1920 pixels%s: %.2f ms per paint\n",
                    gradients ? " with gradients" : "", seconds * 1e3 / kPaints);
    }
    g_Prefs.drawKeyframeGradients = 0;
    // GDI does not delete a bitmap still selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(hwnd, screen);

    // The drag: grab the first selected keyframe and move the pointer a pixel at a time.
    const int y = area.top + strip->rowHeight / 2;
    // Index 5000 is a multiple of 10, so this keyframe is selected; its time is 300 s, the middle
    // of the row.
    const int x = KeyframeStrip_TimeToX(&strip->view, mem.rows[0][5000].time);
    POINT pt = {x, y};
    // WM_NCHITTEST carries screen coordinates, the button and move messages client ones.
    ClientToScreen(hwnd, &pt);
    SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    // Sent before the clock starts, so the cost of beginning the drag stays out of the time per
    // move.
    SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 10, y));
    const int kSteps = 200;
    const double start = Now();
    // The pointer runs from x + 11 to x + 49, then jumps back to x + 10 at i = 40. SendMessageW
    // returns only once the step is handled, so no moves are merged as queued ones can be.
    for (int i = 1; i <= kSteps; ++i)
        SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 10 + (i % 40), y));
    const double seconds = Now() - start;
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x + 10, y));
    int selected = 0;
    for (const auto& k : mem.rows[0])
        selected += k.flags & 1;
    std::printf("bench_keyframe_strip: drag of %d selected keyframes among 10000: %.2f ms per move (goal 16 ms, "
                "%d edits)\n",
                selected, seconds * 1e3 / kSteps, mem.commits);
    // The strip goes first, while its parent window, the curves and mem still exist.
    KeyframeStrip_Free(strip);
    DestroyWindow(parent);
    KeyframeCurves_Free(&g_KeyframeCurves);
    return 0;
}
