// The offline render's workers. A batch goes out by a counter the workers watch for a moment
// after each batch before they sleep on a condition variable (kept in the process: no round trip
// through Wine's server, and no processor spent between batches, which come milliseconds apart),
// and its end is a count of the jobs done that the render's thread watches and sleeps on the same
// way. A worker that has not joined a batch by the time its jobs are done does not hold it up: it
// finds the batch closed and leaves it alone. The jobs go out by an atomic index, so that a slow
// job (a resampled track) does not hold back the others.
#include "audio/engine/render_workers.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "audio/io/conv_chain.h"

namespace {

// Address space, not processors, bounds the count: each worker reserves a small stack only.
constexpr int32_t kMostWorkers = 15;
// Unless a limit asks for more: past about ten workers an offline mix waits on memory and on its
// slowest job, and more threads only take processors from the rest of a busy machine (measured
// whole renders of 32 tracks: ten workers beat fourteen by 8% at load 8 and 18% at load 12).
constexpr int32_t kDefaultWorkers = 10;
// Workers that ran less than this share of a window waited on the processor: fewer take the
// next batches; above kFreeShare one more is tried again. Never fewer than half of them (two at
// least): on a machine loaded past its processors six to ten workers render 32 tracks in the same
// time and two take 30% longer, as the share stays low however few there are.
constexpr double kCrowdedShare = 0.7;
constexpr double kFreeShare = 0.9;
constexpr int32_t kFewestWorkers = 2;
constexpr SIZE_T kStackBytes = 256 * 1024;
// How long a worker watches for the next batch, and the render's thread for a batch's end,
// before it sleeps on a condition variable.
constexpr int32_t kPauses = 256;
// Contention is measured over windows of batches: the workers' thread times while they ran jobs
// against the wall time they took, summed until the system's thread clock (10 ms ticks) says
// something.
constexpr int32_t kWindowBatches = 4;
constexpr int64_t kWindow100ns = 200 * 10000;

struct tWORKERS {
    HANDLE threads[kMostWorkers] = {};
    int32_t count = 0;
    std::atomic<int32_t> active{0};   // workers that take batches; the rest wait on resume
    int32_t most = 0;                 // the most that take batches beside the render's other threads
    int32_t fewest = 0;               // the fewest active in this render or the last
    HANDLE resume = nullptr;          // manual-reset: set while every worker may take batches
    // The window being measured: batches by the render's thread, job times by the workers.
    int32_t windowBatches = 0;
    std::atomic<int64_t> jobWall{0};
    std::atomic<int64_t> jobCpu{0};
    // Workers that have slept on moved since before the batch was raised, and the render's thread
    // sleeping on ended until the last job is done, wake under lock.
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE moved = CONDITION_VARIABLE_INIT;
    CONDITION_VARIABLE ended = CONDITION_VARIABLE_INIT;
    std::atomic<int32_t> stop{0};
    // The batch (written by the render's thread while it is closed).
    void (*job)(void*, int32_t) = nullptr;
    void* context = nullptr;
    int32_t jobs = 0;
    std::atomic<uint32_t> batch{0};     // raised for every batch
    std::atomic<int32_t> open{0};       // 1 while the batch's jobs may be taken
    std::atomic<int32_t> inside{0};     // workers that joined the open batch and are not out yet
    std::atomic<int32_t> sleepers{0};   // workers asleep on moved, or about to look once more and sleep
    std::atomic<int32_t> waiting{0};    // 1 while the render's thread sleeps on ended
    std::atomic<int32_t> next{0};
    std::atomic<int32_t> done{0};
};
tWORKERS g_Workers;
std::atomic<int32_t> g_Limit{-1};

inline void Pause()
{
    __builtin_ia32_pause();
}

// Looks at ready() for a few hundred pauses; false when it did not come to hold. Batches come
// some milliseconds apart, so a longer watch only burns processor time the sleep saves.
template <class F> bool Watch(F ready)
{
    for (int32_t i = 0; i < kPauses; ++i) {
        if (ready())
            return true;
        Pause();
    }
    return ready();
}

int64_t Now100ns();
int64_t ThreadCpu();

void TakeJobs(tWORKERS& w)
{
    for (;;) {
        const int32_t i = w.next.fetch_add(1, std::memory_order_acq_rel);
        if (i >= w.jobs)
            return;
        w.job(w.context, i);
        if (w.done.fetch_add(1) + 1 == w.jobs && w.waiting.load()) {
            // Through the lock: the render's thread is either before its last look or asleep.
            AcquireSRWLockExclusive(&w.lock);
            ReleaseSRWLockExclusive(&w.lock);
            WakeConditionVariable(&w.ended);
        }
    }
}

DWORD WINAPI WorkerProc(void* param)
{
    tWORKERS& w = g_Workers;
    const int32_t index = static_cast<int32_t>(reinterpret_cast<intptr_t>(param));
    uint32_t seen = 0;
    for (;;) {
        if (index >= w.active.load() && !w.stop.load()) {
            // Set aside while the machine is busy: no watching, no wakes.
            WaitForSingleObject(w.resume, INFINITE);
            seen = w.batch.load(std::memory_order_acquire);
            continue;
        }
        auto moved = [&] { return w.batch.load(std::memory_order_acquire) != seen || w.stop.load() != 0; };
        if (!Watch(moved)) {
            // Counted before the last look, so that a batch raised after it wakes this one.
            w.sleepers.fetch_add(1);
            AcquireSRWLockExclusive(&w.lock);
            while (!moved())
                SleepConditionVariableSRW(&w.moved, &w.lock, INFINITE, 0);
            ReleaseSRWLockExclusive(&w.lock);
            w.sleepers.fetch_sub(1);
        }
        if (w.stop.load())
            break;
        seen = w.batch.load(std::memory_order_acquire);
        // Joined before the look at open, as the render's thread closes before its look at inside.
        w.inside.fetch_add(1);
        if (w.open.load()) {
            const int64_t wall = Now100ns(), cpu = ThreadCpu();
            TakeJobs(w);
            w.jobWall.fetch_add(Now100ns() - wall);
            w.jobCpu.fetch_add(ThreadCpu() - cpu);
        }
        w.inside.fetch_sub(1);
    }
    ConvScratch_ReleaseThread();
    return 0;
}

double (*g_ShareProbe)() = nullptr;

int64_t Now100ns()
{
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// The calling thread's processor time so far (kernel and user).
int64_t ThreadCpu()
{
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    return ((static_cast<int64_t>(kernel.dwHighDateTime) << 32) | kernel.dwLowDateTime) +
           ((static_cast<int64_t>(user.dwHighDateTime) << 32) | user.dwLowDateTime);
}

void SetActive(tWORKERS& w, int32_t active)
{
    const int32_t was = w.active.exchange(active);
    if (active < w.fewest)
        w.fewest = active;
    if (active > was)
        SetEvent(w.resume);
    else if (active < was && active < w.count)
        ResetEvent(w.resume);
}

void StartWindow(tWORKERS& w)
{
    w.windowBatches = 0;
    w.jobWall.store(0);
    w.jobCpu.store(0);
}

// After a batch (no worker is in it): at the end of a window, the share of their time in jobs
// the workers were on a processor decides how many take the next batches.
void MeasureBatch(tWORKERS& w)
{
    if (++w.windowBatches < kWindowBatches)
        return;
    double share;
    if (g_ShareProbe) {
        share = g_ShareProbe();
    } else {
        const int64_t wall = w.jobWall.load();
        if (wall < kWindow100ns)
            return;
        share = static_cast<double>(w.jobCpu.load()) / static_cast<double>(wall);
    }
    SetActive(w, std::min(w.most, RenderWorkers_Adapt(w.active.load(), w.count, share)));
    StartWindow(w);
}

void WakeSleepers(tWORKERS& w)
{
    if (w.sleepers.load() <= 0)
        return;
    AcquireSRWLockExclusive(&w.lock);
    ReleaseSRWLockExclusive(&w.lock);
    WakeAllConditionVariable(&w.moved);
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
    w.fewest = 0;
    if (n <= 0)
        return 0;
    w.resume = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (!w.resume) {
        RenderWorkers_Stop();
        return 0;
    }
    w.stop.store(0);
    w.open.store(0);
    w.inside.store(0);
    w.sleepers.store(0);
    w.waiting.store(0);
    w.active.store(n);
    for (int32_t i = 0; i < n; ++i) {
        HANDLE t = CreateThread(nullptr, kStackBytes, WorkerProc, reinterpret_cast<void*>(static_cast<intptr_t>(i)),
                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!t)
            break;
        w.threads[w.count++] = t;
    }
    if (!w.count) {
        RenderWorkers_Stop();
        return 0;
    }
    w.active.store(w.count);
    w.most = w.count;
    w.fewest = w.count;
    StartWindow(w);
    return w.count;
}

void RenderWorkers_Reserve(int32_t threads)
{
    tWORKERS& w = g_Workers;
    if (!w.count)
        return;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const int32_t left = static_cast<int32_t>(info.dwNumberOfProcessors) - 1 - std::max(threads, 0);
    const int32_t floor = std::min(w.count, kFewestWorkers);
    w.most = std::max(floor, std::min(w.count, left));
    if (w.active.load() > w.most)
        SetActive(w, w.most);
}

void RenderWorkers_Stop()
{
    tWORKERS& w = g_Workers;
    RenderWorkers_End();
    if (w.count) {
        w.stop.store(1);
        SetEvent(w.resume);
        WakeSleepers(w);
        WaitForMultipleObjects(static_cast<DWORD>(w.count), w.threads, TRUE, INFINITE);
        for (int32_t i = 0; i < w.count; ++i)
            CloseHandle(w.threads[i]);
        w.count = 0;
    }
    if (w.resume)
        CloseHandle(w.resume);
    w.resume = nullptr;
    w.active.store(0);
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
        AcquireSRWLockExclusive(&w.lock);
        while (!finished())
            SleepConditionVariableSRW(&w.ended, &w.lock, INFINITE, 0);
        ReleaseSRWLockExclusive(&w.lock);
        w.waiting.store(0);
    }
    // Closed before the batch's fields change: a worker late to it finds it so and leaves.
    w.open.store(0);
    while (w.inside.load() != 0)
        Pause();
    MeasureBatch(w);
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

int32_t RenderWorkers_Active()
{
    return g_Workers.active.load();
}

int32_t RenderWorkers_Fewest()
{
    return g_Workers.fewest;
}

int32_t RenderWorkers_Adapt(int32_t active, int32_t count, double share)
{
    int32_t floor = count < kFewestWorkers ? count : kFewestWorkers;
    if ((count + 1) / 2 > floor)
        floor = (count + 1) / 2;
    if (share < kCrowdedShare) {
        // As many as the processors the workers were given, and at least one fewer.
        int32_t fit = static_cast<int32_t>(share * active + 0.5);
        if (fit > active - 1)
            fit = active - 1;
        return fit < floor ? floor : fit;
    }
    if (share >= kFreeShare && active < count)
        return active + 1;
    return active;
}

double (*RenderWorkers_SetShareProbe(double (*probe)()))()
{
    double (*old)() = g_ShareProbe;
    g_ShareProbe = probe;
    return old;
}

int32_t RenderWorkers_SetLimit(int32_t most)
{
    return g_Limit.exchange(most < 0 ? -1 : most);
}
