// What the timing programs of a track view share: a track area that takes the whole client, the
// message pump between steps, and the median of a run of timings.
#pragma once

#include <windows.h>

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

inline double BenchView_Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
