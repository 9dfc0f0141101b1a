// The offline render's workers. Under Wine every wait and wake is a round trip through the
// server, which a busy machine leaves waiting for a processor: so a batch goes out by a counter
// the workers watch (for a while after each batch, yielding, before they sleep on the
// semaphore), and its end is a count of the jobs done that the render's thread watches the same
// way. A worker that has not joined a batch by the time its jobs are done does not hold it up: it
// finds the batch closed and leaves it alone. The jobs go out by an atomic index, so that a slow
// job (a resampled track) does not hold back the others.
#include "audio/engine/render_workers.h"

#include <windows.h>

#include <atomic>

#include "audio/io/conv_chain.h"

namespace {

// Address space, not processors, bounds the count: each worker reserves a small stack only.
constexpr int32_t kMostWorkers = 15;
// Unless a limit asks for more: past about ten workers an offline mix waits on memory and on its
// slowest job, and more threads only take processors from the rest of a busy machine (measured
// whole renders of 32 tracks: ten workers beat fourteen by 8% at load 8 and 18% at load 12).
constexpr int32_t kDefaultWorkers = 10;
constexpr SIZE_T kStackBytes = 256 * 1024;
// How long a worker watches for the next batch, and the render's thread for a batch's end,
// before sleeping: longer than the render's own work between two batches.
constexpr DWORD kWatchMs = 20;
constexpr int32_t kPauses = 256;   // spins before the first yield

struct tWORKERS {
    HANDLE threads[kMostWorkers] = {};
    int32_t count = 0;
    HANDLE wake = nullptr;       // semaphore: one release per sleeping worker per batch
    HANDLE finished = nullptr;   // auto-reset: the last job of a batch done while the render's thread sleeps
    std::atomic<int32_t> stop{0};
    // The batch (written by the render's thread while it is closed).
    void (*job)(void*, int32_t) = nullptr;
    void* context = nullptr;
    int32_t jobs = 0;
    std::atomic<uint32_t> batch{0};     // raised for every batch
    std::atomic<int32_t> open{0};       // 1 while the batch's jobs may be taken
    std::atomic<int32_t> inside{0};     // workers that joined the open batch and are not out yet
    std::atomic<int32_t> sleepers{0};   // workers gone to the semaphore
    std::atomic<int32_t> waiting{0};    // 1 while the render's thread sleeps on finished
    std::atomic<int32_t> next{0};
    std::atomic<int32_t> done{0};
};
tWORKERS g_Workers;
std::atomic<int32_t> g_Limit{-1};

inline void Pause()
{
    __builtin_ia32_pause();
}

// Watches until ready() holds, yielding the processor, for at most kWatchMs; false when it did not.
template <class F> bool Watch(F ready)
{
    for (int32_t i = 0; i < kPauses; ++i) {
        if (ready())
            return true;
        Pause();
    }
    const DWORD start = GetTickCount();
    while (!ready()) {
        if (GetTickCount() - start > kWatchMs)
            return false;
        SwitchToThread();
    }
    return true;
}

void TakeJobs(tWORKERS& w)
{
    for (;;) {
        const int32_t i = w.next.fetch_add(1, std::memory_order_acq_rel);
        if (i >= w.jobs)
            return;
        w.job(w.context, i);
        if (w.done.fetch_add(1, std::memory_order_acq_rel) + 1 == w.jobs && w.waiting.load())
            SetEvent(w.finished);
    }
}

DWORD WINAPI WorkerProc(void*)
{
    tWORKERS& w = g_Workers;
    uint32_t seen = 0;
    for (;;) {
        auto moved = [&] { return w.batch.load(std::memory_order_acquire) != seen || w.stop.load() != 0; };
        if (!Watch(moved)) {
            // Counted before the last look, so that a batch raised after it releases this one.
            w.sleepers.fetch_add(1);
            if (!moved())
                WaitForSingleObject(w.wake, INFINITE);
            continue;   // a wake left over from an earlier batch only brings the worker round again
        }
        if (w.stop.load())
            break;
        seen = w.batch.load(std::memory_order_acquire);
        // Joined before the look at open, as the render's thread closes before its look at inside.
        w.inside.fetch_add(1);
        if (w.open.load())
            TakeJobs(w);
        w.inside.fetch_sub(1);
    }
    ConvScratch_ReleaseThread();
    return 0;
}

void WakeSleepers(tWORKERS& w)
{
    const int32_t n = w.sleepers.exchange(0);
    if (n > 0)
        ReleaseSemaphore(w.wake, n, nullptr);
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
    if (limit < 0 && n > kDefaultWorkers)
        n = kDefaultWorkers;
    if (n > kMostWorkers)
        n = kMostWorkers;
    if (n <= 0)
        return 0;
    // Wakes left over from earlier batches may add up: the count has room for them.
    w.wake = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
    w.finished = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!w.wake || !w.finished) {
        RenderWorkers_Stop();
        return 0;
    }
    w.stop.store(0);
    w.open.store(0);
    w.inside.store(0);
    w.sleepers.store(0);
    w.waiting.store(0);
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
    RenderWorkers_End();
    if (w.count) {
        w.stop.store(1);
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

int32_t RenderWorkers_Begin(int32_t count, void (*job)(void*, int32_t), void* context)
{
    tWORKERS& w = g_Workers;
    if (count <= 0)
        return 0;
    // A batch at a time: with one out, or no workers, the jobs run here and now.
    if (!w.count || count == 1 || w.open.load()) {
        for (int32_t i = 0; i < count; ++i)
            job(context, i);
        return 0;
    }
    w.job = job;
    w.context = context;
    w.jobs = count;
    w.done.store(0);
    w.next.store(0);
    w.open.store(1);
    w.batch.fetch_add(1);
    WakeSleepers(w);
    return 1;
}

void RenderWorkers_End()
{
    tWORKERS& w = g_Workers;
    if (!w.open.load())
        return;
    TakeJobs(w);
    auto finished = [&] { return w.done.load(std::memory_order_acquire) == w.jobs; };
    if (!Watch(finished)) {
        // Raised before the last look, as the last job's worker raises done before its look here.
        w.waiting.store(1);
        while (!finished())
            WaitForSingleObject(w.finished, INFINITE);
        w.waiting.store(0);
    }
    // Closed before the batch's fields change: a worker late to it finds it so and leaves.
    w.open.store(0);
    while (w.inside.load() != 0)
        Pause();
}

int32_t RenderWorkers_IsBusy()
{
    return g_Workers.open.load();
}

void RenderWorkers_Run(int32_t count, void (*job)(void*, int32_t), void* context)
{
    if (RenderWorkers_Begin(count, job, context))
        RenderWorkers_End();
}

int32_t RenderWorkers_Count()
{
    return g_Workers.count;
}

int32_t RenderWorkers_SetLimit(int32_t most)
{
    return g_Limit.exchange(most < 0 ? -1 : most);
}
