// What the timing programs of a track view share: a track area that takes the whole client, the
// message pump between steps, and the median of a run of timings.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

inline void BenchView_AreaLayout(tTRACKVIEW*, tTVPANE* pane, RECT* remaining)
{
    pane->rect = *remaining;
    pane->width = remaining->right - remaining->left;
    pane->height = remaining->bottom - remaining->top;
}

inline const tTVPANEHANDLERS kBenchTrackArea = {nullptr, BenchView_AreaLayout, nullptr, nullptr,
                                                TrackView_PaintTrackArea, nullptr, nullptr, nullptr, nullptr};

inline void BenchView_Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// A shown popup track view of the project whose track area is the whole window, the time extent
// given and the visible range from 0; null when the window cannot be made.
inline tTRACKVIEW* BenchView_Create(tPROJECT* project, int64_t extent, int64_t visible, int width, int height,
                                    HWND* hwnd)
{
    TrackView_RegisterClass(GetModuleHandleW(nullptr));
    tTRACKVIEW* view = new tTRACKVIEW;
    TrackView_Init(view, nullptr);
    view->panes[TVP_TRACKAREA]->handlers = &kBenchTrackArea;
    view->project = project;
    TrackView_SetTimeExtent(view, extent);
    *hwnd = CreateWindowExW(0, L"Quorvane_TrackView", L"", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                            nullptr, GetModuleHandleW(nullptr), view);
    if (!*hwnd)
        return nullptr;
    BenchView_Pump();
    TrackView_SetVisibleRange(view, 0, visible, TVR_SYSTEM);
    return view;
}

inline BITMAPINFO BenchView_TopDown32(int width, int height)
{
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    return bi;
}

// The pixels painted into a memory DC's bitmap (old: what the DC held before it) as one number: a
// change to a paint's speed must leave it as it was.
inline uint64_t BenchView_Checksum(HDC mem, HBITMAP bitmap, HGDIOBJ old, int width, int height)
{
    BITMAPINFO bi = BenchView_TopDown32(width, height);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    SelectObject(mem, old);
    GetDIBits(mem, bitmap, 0, height, pixels.data(), &bi, DIB_RGB_COLORS);
    SelectObject(mem, bitmap);
    uint64_t sum = 1469598103934665603ull;
    for (uint32_t p : pixels)
        sum = (sum ^ (p & 0xffffff)) * 1099511628211ull;
    return sum;
}

inline double BenchView_Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
