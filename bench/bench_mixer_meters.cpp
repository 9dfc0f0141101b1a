// Times the Mixer's meters: a project with as many strips as the engine holds (the master, the
// preview, 26 buses and 32 assignable effects), every column visible in one window, fed at 30 Hz
// for five seconds with peaks that move every pass, so that every bar is drawn every time. The
// process's CPU time (GetProcessTimes) over the wall time is the share of one core; the goal is
// 10 % for 64 strips (the per-strip cost is scaled to 64 as well).
#include "bench/bench_clock.h"
#include <windows.h>

#include <cstdio>

#include "audio/bus/bus_engine.h"
#include "include/prefs.h"
#include "mixer/mixer_view.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/project.h"
#include "nkengine.h"
#include "timeline/window_hooks.h"

namespace {

uint32_t s_Pass = 0;

// No frame here: the bench stands in for the Mixer's slot, whose item holds the view.
tMIXERVIEW* s_View = nullptr;
int s_Item = 0;

void StandInForTheFrame()
{
    tWINDOWHOOKS hooks = *Windows_GetHooks();
    hooks.pfnDockItemOfSlot = [](uint32_t slot) {
        return slot == 3 && s_View ? reinterpret_cast<tDOCKITEM*>(&s_Item) : nullptr;
    };
    hooks.pfnDockItemData = [](const tDOCKITEM*) { return static_cast<void*>(s_View); };
    Windows_SetHooks(&hooks);
}

// A level that moves by strip and pass.
bool Peaks(tMIXERSTRIP* strip, float* peaks)
{
    const uint32_t k = s_Pass * 7u + (uint32_t)(strip->nKind * 31 + strip->nIndex * 13);
    peaks[0] = 0.05f + 0.9f * (float)(k % 97u) / 96.0f;
    peaks[1] = 0.05f + 0.9f * (float)((k + 40u) % 89u) / 88.0f;
    return true;
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return MixerView_Exists() ? MixerView_WndProc(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

double CpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto s = [](const FILETIME& f) { return (double)(((uint64_t)f.dwHighDateTime << 32) | f.dwLowDateTime) * 1e-7; };
    return s(kernel) + s(user);
}

void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Feeds the meters every 33 ms for the time; the share of one core it cost.
double Run(double seconds, bool feed)
{
    const double c0 = CpuSeconds(), t0 = Now();
    double next = t0;
    while (Now() - t0 < seconds) {
        next += 1.0 / 30.0;
        if (feed) {
            ++s_Pass;
            MixerView_UpdateMeters(0, 0);
        }
        Pump();
        const double wait = next - Now();
        if (wait > 0)
            Sleep((DWORD)(wait * 1000.0));
    }
    return (CpuSeconds() - c0) / (Now() - t0);
}

} // namespace

int main()
{
    g_Prefs = g_DefaultPrefs;
    g_Prefs.masterShowPreviewFader = 1;
    BusEngine_InstallHooks();
    INKMixer* mixer = nullptr;
    if (FAILED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))) || !mixer) {
        std::printf("bench_mixer_meters: no mixer engine\n");
        return 1;
    }
    tPROJECT* project = Project_Create();
    project->audio.nBusCount = BUSMODEL_MAX_BUSES;
    project->audio.nFxCount = BUSMODEL_MAX_FX;
    mixer->SetBusCount(BUSMODEL_MAX_BUSES, BUSMODEL_MAX_FX);
    g_CurrentProject = project;
    BusModel_LoadStrips(project, 0);

    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BenchMixer";
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Mixer", WS_POPUP, 0, 0, 100, 500, nullptr, nullptr,
                                wc.hInstance, nullptr);
    s_View = MixerView_New();
    StandInForTheFrame();
    MixerView_Attach(s_View, hwnd);
    const int strips = MixerView_GetStripCount();
    // Wide enough for every column.
    SetWindowPos(hwnd, nullptr, 0, 0, MixerView_TotalWidth() + 4, 500, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd);
    Pump();
    MixerView_SetPeakSource(Peaks);
    int visible = 0;
    MixerView_UpdateMeters(0, 0);
    for (int i = 0; i < strips; ++i)
        if (MixerView_GetStripView(i)->dwFlags & MIXSTRIP_VISIBLE)
            ++visible;

    const double idle = Run(2.0, false);
    const uint32_t before = MixerView_GetMeterPasses();
    const double fed = Run(5.0, true);
    const uint32_t passes = MixerView_GetMeterPasses() - before;
    const double cost = fed - idle;
    const double at64 = visible > 0 ? cost * 64.0 / visible : 0.0;
    std::printf("bench_mixer_meters: %d strips (%d visible), %u meter passes in 5 s (30 Hz)\n", strips, visible,
                passes);
    std::printf("  CPU while feeding: %.2f %% of one core (idle window %.2f %%); the meters' own share %.2f %%\n",
                fed * 100.0, idle * 100.0, cost * 100.0);
    std::printf("  scaled to 64 strips: %.2f %% of one core (goal: within 10 %%) %s\n", at64 * 100.0,
                at64 <= 0.10 ? "ok" : "OVER");

    MixerView_SetPeakSource(nullptr);
    MixerView_Free(s_View);
    s_View = nullptr;
    DestroyWindow(hwnd);
    g_CurrentProject = nullptr;
    Project_Destroy(project);
    mixer->SetBusCount(0, 0);
    mixer->Release();
    BusEngine_RemoveHooks();
    return at64 <= 0.10 ? 0 : 2;
}
