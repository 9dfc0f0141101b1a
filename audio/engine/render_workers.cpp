// The offline render's workers. A batch wakes every worker once through one semaphore release;
// the jobs go out by an atomic index, so that a slow job (a resampled track) does not hold back
// the others. The batch ends when every job is done and every worker has gone back to its wait,
// so that no wake of one batch is left over for the next.
#include "audio/engine/render_workers.h"

#include <windows.h>

#include <atomic>

#include "audio/io/conv_chain.h"

namespace {

// Address space, not processors, bounds the count: each worker reserves a small stack only.
constexpr int32_t kMostWorkers = 15;
constexpr SIZE_T kStackBytes = 256 * 1024;

struct tWORKERS {
    HANDLE threads[kMostWorkers] = {};
    int32_t count = 0;
    HANDLE wake = nullptr;      // semaphore: one release per worker per batch
    HANDLE finished = nullptr;  // auto-reset: the last worker back from a batch
    std::atomic<int32_t> stop{0};
    // The batch (written by the render's thread while every worker waits).
    void (*job)(void*, int32_t) = nullptr;
    void* context = nullptr;
    int32_t jobs = 0;
    std::atomic<int32_t> next{0};
    std::atomic<int32_t> back{0};   // workers that took their wake and returned from the batch
};
tWORKERS g_Workers;
std::atomic<int32_t> g_Limit{-1};

void TakeJobs(tWORKERS& w)
{
    for (;;) {
        const int32_t i = w.next.fetch_add(1, std::memory_order_acq_rel);
        if (i >= w.jobs)
            return;
        w.job(w.context, i);
    }
}

DWORD WINAPI WorkerProc(void*)
{
    tWORKERS& w = g_Workers;
    for (;;) {
        WaitForSingleObject(w.wake, INFINITE);
        if (w.stop.load(std::memory_order_acquire))
            break;
        TakeJobs(w);
        if (w.back.fetch_add(1, std::memory_order_acq_rel) + 1 == w.count)
            SetEvent(w.finished);
    }
    ConvScratch_ReleaseThread();
    return 0;
}

} // namespace

int32_t RenderWorkers_Start()
{
    tWORKERS& w = g_Workers;
    if (w.count)
        return w.count;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    int32_t n = static_cast<int32_t>(info.dwNumberOfProcessors) - 1;
    const int32_t limit = g_Limit.load();
    if (limit >= 0 && n > limit)
        n = limit;
    if (n > kMostWorkers)
        n = kMostWorkers;
    if (n <= 0)
        return 0;
    w.wake = CreateSemaphoreW(nullptr, 0, kMostWorkers, nullptr);
    w.finished = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!w.wake || !w.finished) {
        RenderWorkers_Stop();
        return 0;
    }
    w.stop.store(0);
    for (int32_t i = 0; i < n; ++i) {
        HANDLE t = CreateThread(nullptr, kStackBytes, WorkerProc, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!t)
            break;
        w.threads[w.count++] = t;
    }
    if (!w.count)
        RenderWorkers_Stop();
    return w.count;
}

void RenderWorkers_Stop()
{
    tWORKERS& w = g_Workers;
    if (w.count) {
        w.stop.store(1, std::memory_order_release);
        ReleaseSemaphore(w.wake, w.count, nullptr);
        WaitForMultipleObjects(static_cast<DWORD>(w.count), w.threads, TRUE, INFINITE);
        for (int32_t i = 0; i < w.count; ++i)
            CloseHandle(w.threads[i]);
        w.count = 0;
    }
    if (w.wake)
        CloseHandle(w.wake);
    if (w.finished)
        CloseHandle(w.finished);
    w.wake = w.finished = nullptr;
}

void RenderWorkers_Run(int32_t count, void (*job)(void*, int32_t), void* context)
{
    tWORKERS& w = g_Workers;
    if (count <= 0)
        return;
    if (!w.count || count == 1) {
        for (int32_t i = 0; i < count; ++i)
            job(context, i);
        return;
    }
    w.job = job;
    w.context = context;
    w.jobs = count;
    w.back.store(0, std::memory_order_relaxed);
    w.next.store(0, std::memory_order_release);
    ReleaseSemaphore(w.wake, w.count, nullptr);
    TakeJobs(w);
    // Set once a batch, by the last worker back.
    WaitForSingleObject(w.finished, INFINITE);
}

int32_t RenderWorkers_Count()
{
    return g_Workers.count;
}

int32_t RenderWorkers_SetLimit(int32_t most)
{
    return g_Limit.exchange(most < 0 ? -1 : most);
}
