// Times a plug-in browser's thumbnail view over a plug-in with 500 user presets: opening it and its
// first paint, the first page of stills (the cells the window shows) and the rest, rendered one per
// timer tick; while the rest renders, the delay of a message posted to the window's thread is
// measured each time one arrives (the input latency a user would feel), median and worst printed.
#include "bench/bench_clock.h"
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "model/video_fx.h"
#include "nkmetric.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "plugins/browsers/plugin_browser.h"
#include "plugins/browsers/thumb_view.h"
#include "plugins/catalog/plugin_catalog.h"

namespace {

// Names a metric store for this program alone, which main deletes before and after the run.
const wchar_t kRoot[] = L"Tovin Bench";
const wchar_t kSub[] = L"Plug-In Browser";
constexpr uint32_t kVersion = 0x5000086;
constexpr int kPresets = 500;
constexpr UINT kProbe = WM_APP + 1;

// Send times are kept in a ring indexed by probe number: probe 1025 reuses slot 1. A time is valid
// only while its message is handled before 1024 more probes go out, about five seconds at one per
// 5 ms.
constexpr size_t kProbeSlots = 1024;

// Shared by the two threads: the prober writes sent and reads stop, the window's thread does the
// reverse, hence the atomics.
struct tPROBER {
    DWORD thread;
    std::atomic<bool> stop{false};
    std::atomic<double> sent[kProbeSlots];
};

DWORD WINAPI Prober(void* param)
{
    auto* p = static_cast<tPROBER*>(param);
    for (WPARAM n = 0; !p->stop; ++n) {
        // Stored before the post; the other way round, the window's thread could take the message
        // and read the slot's old time.
        p->sent[n % kProbeSlots] = Now();
        PostThreadMessageW(p->thread, kProbe, n, 0);
        Sleep(5);
    }
    return 0;
}

// Takes a copy, so the caller's order is kept. An even count gives the upper of the two middle
// values: 1, 2, 3, 4 gives 3. Empty gives 0.
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The user presets of the plug-in: made (add) or taken away again.
bool UserPresets(const GUID& clsid, bool add)
{
    // Saving and deleting both work through a live plug-in, so one is made for the loop and freed
    // at the end.
    tNKVIDEOFILTERCACHE* fx = PresetPreview_Create(clsid, 1, -1, nullptr);
    if (!fx)
        return false;
    IUnknown* persist = nullptr;
    bool ok = SUCCEEDED(fx->pPlugin->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)));
    for (int i = 0; ok && i < kPresets; ++i) {
        wchar_t name[64];
        // Both directions build the same names, 000 to 499, which is how the deletion finds what
        // was saved.
        std::swprintf(name, 64, L"Bench Preset %03d", i);
        const NKRESULT hr = add ? VideoFxPreset_Save(fx->pPlugin, persist, name) : VideoFxPreset_Delete(fx->pPlugin, persist, name);
        // A failed save ends the loop, but a failed deletion doesn't, so the remaining names are
        // still tried.
        ok = add ? NK_SUCCEEDED(hr) : true;
    }
    // The interface belongs to the plug-in, so it is released before the plug-in is freed.
    if (persist)
        persist->Release();
    PresetPreview_Free(fx);
    return ok;
}

// Items whose cells the view shows.
std::vector<int32_t> FirstPage(HWND view)
{
    RECT client;
    GetClientRect(view, &client);
    std::vector<int32_t> shown;
    for (int32_t i = 0, n = ThumbView_GetItemCount(view); i < n; ++i) {
        RECT cell, both;
        // A cell cut by the window's edge counts: in a client area 280 high, a cell from 270 to
        // 350 is shown and one starting at 280 is not.
        if (ThumbView_GetCellRect(view, i, &cell) && IntersectRect(&both, &cell, &client))
            shown.push_back(i);
    }
    return shown;
}

// True for an empty list.
bool AllRendered(HWND view, const std::vector<int32_t>& items)
{
    for (int32_t i : items)
        if (!ThumbView_HasImage(view, i))
            return false;
    return true;
}

} // namespace

int main()
{
    CoInitialize(nullptr);
    // Clears what a run that returned early may have left behind.
    NkMetric_DeleteStore(kRoot, kVersion, kSub);
    HNKMETRIC store = nullptr;
    if (NkMetric_Open(&store, kRoot, kVersion, kSub) != 0)
        return 1;
    PlugInStore_Set(store);
    EnumeratePlugIns();
    const GUID clsid = CLSID_NkBrightnessFx;
    // The presets are saved before t0, so their cost isn't in any printed time.
    if (!UserPresets(clsid, true) || !ThumbView_Register(GetModuleHandleW(nullptr))) {
        std::printf("bench_browser: the presets or the view could not be made\n");
        return 1;
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TovinBenchBrowser";
    RegisterClassW(&wc);
    // The browser's first size: 350 x 320, the list beside the view.
    HWND top = CreateWindowExW(0, wc.lpszClassName, L"Video FX", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 100, 350, 320,
                               nullptr, nullptr, wc.hInstance, nullptr);
    RECT client;
    GetClientRect(top, &client);

    const double t0 = Now();
    // The view takes what the 120-pixel list column leaves. The last argument hands the browser's
    // kind to the window's creation.
    HWND view = CreateWindowExW(WS_EX_CLIENTEDGE, kThumbViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 120, 0,
                                client.right - 120, client.bottom, top, reinterpret_cast<HMENU>(1), wc.hInstance,
                                reinterpret_cast<void*>(static_cast<intptr_t>(PLUGINBROWSER_VIDEOFX)));
    tTHUMBVIEW* v = view ? ThumbView_Get(view) : nullptr;
    // The view is told what to show by its index in its own list, so the class id is looked up
    // there first.
    int32_t index = -1;
    for (int32_t i = 0; v && i < static_cast<int32_t>(v->plugins.size()); ++i)
        if (IsEqualGUID(v->plugins[i].entry.clsid, clsid))
            index = i;
    if (!v || index < 0) {
        std::printf("bench_browser: no view, or no Brightness in it\n");
        return 1;
    }
    ThumbView_ShowPlugIn(v, index);
    // Sends the paint at once instead of leaving it for the message loop, so painted includes it.
    UpdateWindow(view);
    const double painted = Now();
    const int32_t items = ThumbView_GetItemCount(view);
    const std::vector<int32_t> page = FirstPage(view);
    std::vector<int32_t> every(static_cast<size_t>(items));
    for (int32_t i = 0; i < items; ++i)
        every[static_cast<size_t>(i)] = i;

    // The window's own loop; another thread posts a probe every 5 ms with the time it was sent.
    std::vector<double> latency;
    // 0 means the first page isn't complete yet.
    double firstPage = 0;
    tPROBER prober = {GetCurrentThreadId()};
    // Thread messages need a queue on the receiving thread; this one has made its windows by now
    // and so has one.
    HANDLE thread = CreateThread(nullptr, 0, Prober, &prober, 0, nullptr);
    // Tested only between messages. The steady probes keep GetMessageW from blocking for good, so
    // the limit is noticed even if the view goes quiet.
    const double limit = Now() + 120.0;
    MSG msg;
    while (Now() < limit) {
        if (!GetMessageW(&msg, nullptr, 0, 0))
            break;
        // Thread messages carry no window, so DispatchMessageW would deliver them nowhere; they
        // are handled here.
        if (msg.hwnd == nullptr && msg.message == kProbe) {
            const double now = Now();
            // Comes before the first-page test, so the probe that finds the page complete isn't
            // itself counted; samples begin with the next one. Completion is noticed only when a
            // probe arrives, so both render times are as fine as the probe interval.
            if (firstPage > 0)
                latency.push_back(now - prober.sent[msg.wParam % kProbeSlots].load());
            if (firstPage == 0 && AllRendered(view, page))
                firstPage = now;
            if (AllRendered(view, every))
                break;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    prober.stop = true;
    // The prober uses a struct on this stack, so it has to end before main goes on.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    const double done = Now();
    // Asked again because the loop also ends on the time limit or a quit message.
    const bool complete = AllRendered(view, every);
    std::printf("plug-in browser, %d cells (%d user presets): open and first paint %.1f ms; first page (%zu cells) "
                "%.1f ms; all %.1f ms%s\n",
                items, kPresets, (painted - t0) * 1e3, page.size(), (firstPage - t0) * 1e3, (done - t0) * 1e3,
                complete ? "" : " (not all rendered)");
    // Sorted so that the 99th percentile and the worst can be read by position: with 250 probes
    // they are items 247 and 249.
    std::sort(latency.begin(), latency.end());
    std::printf("message latency while the rest renders: median %.2f ms, 99th %.2f ms, worst %.2f ms (%zu probes)\n",
                Median(latency) * 1e3, latency.empty() ? 0.0 : latency[latency.size() * 99 / 100] * 1e3,
                latency.empty() ? 0.0 : latency.back() * 1e3, latency.size());
    // The first test matters: a page never completed leaves firstPage at 0, and 0 - t0 would pass
    // as fast enough.
    std::printf("first page within 300 ms: %s\n", firstPage > 0 && firstPage - t0 <= 0.300 ? "yes" : "no");
    DestroyWindow(top);
    // Done while the store is still set and open; only then is it detached, closed and deleted.
    UserPresets(clsid, false);
    PlugInStore_Set(nullptr);
    NkMetric_Close(store);
    NkMetric_DeleteStore(kRoot, kVersion, kSub);
    CoUninitialize();
    // Only an incomplete render fails the run; slowness is just printed.
    return complete ? 0 : 1;
}
