#include "video/video_engine.h"

#include <windows.h>
#include <atomic>

namespace {

struct tVIDEOCACHE {
    HANDLE thread;
    HANDLE wake;
    std::atomic<LONG> exitRequested;   // relaxed: the worker only stops on it
};

tVIDEOCACHE g_VideoCache;

DWORD WINAPI VideoCache_Worker(LPVOID param)
{
    tVIDEOCACHE* cache = static_cast<tVIDEOCACHE*>(param);
    for (;;) {
        WaitForSingleObject(cache->wake, INFINITE);
        if (cache->exitRequested.load(std::memory_order_relaxed))
            return 0;
    }
}

} // namespace

NKRESULT VideoCache_Startup()
{
    if (g_VideoCache.thread)
        return NK_S_OK;
    g_VideoCache.exitRequested.store(0, std::memory_order_relaxed);
    g_VideoCache.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!g_VideoCache.wake)
        return NK_E_OUTOFMEMORY;
    g_VideoCache.thread = CreateThread(nullptr, 64 * 1024, VideoCache_Worker, &g_VideoCache,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!g_VideoCache.thread) {
        CloseHandle(g_VideoCache.wake);
        g_VideoCache.wake = nullptr;
        return NK_E_OUTOFMEMORY;
    }
    return NK_S_OK;
}

void VideoCache_Shutdown()
{
    if (!g_VideoCache.thread)
        return;
    g_VideoCache.exitRequested.store(1, std::memory_order_relaxed);
    SetEvent(g_VideoCache.wake);
    WaitForSingleObject(g_VideoCache.thread, INFINITE);
    CloseHandle(g_VideoCache.thread);
    CloseHandle(g_VideoCache.wake);
    g_VideoCache.thread = nullptr;
    g_VideoCache.wake = nullptr;
    g_VideoCache.exitRequested.store(0, std::memory_order_relaxed);
}

int VideoCache_IsRunning()
{
    return g_VideoCache.thread != nullptr;
}
