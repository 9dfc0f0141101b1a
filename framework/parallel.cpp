#include "framework/parallel.h"

#include "nksync.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace {

// Work below this many units runs on the caller: waking the pool costs more.
const int64_t kMinParallelCost = 256 * 1024;
// As many threads as processors, up to this many, while the address space has room for each
// one's stack and its bands' buffers past what is kept free.
const unsigned kMaxThreads = 12;
const uint64_t kBytesPerThread = 32u << 20;
const uint64_t kSpareAddressSpace = 512u << 20;
const int32_t kBandsPerThread = 4;
// The caller, out of bands, looks for the others' end this long before it sleeps: about a band's
// time of a 1080p frame.
const int32_t kJobSpinMicroseconds = 300;

thread_local bool t_inBand = false;

// Of wanted threads, as many as the address space has room for (perThread bytes each, spare left
// over); unknown when the system does not say.
size_t ThreadsWithRoom(size_t wanted, uint64_t spare, uint64_t perThread, size_t unknown)
{
    MEMORYSTATUSEX memory = {sizeof(memory)};
    if (!GlobalMemoryStatusEx(&memory))
        return unknown;
    if (memory.ullAvailVirtual < spare || !perThread)
        return 0;
    const uint64_t room = (memory.ullAvailVirtual - spare) / perThread;
    return room < wanted ? static_cast<size_t>(room) : wanted;
}

std::atomic<int32_t> g_limit{0};

// One band job, on its caller's stack: the caller leaves only once every band is done and every
// helper that took the job has let go of it, so a helper late from one job never touches the next.
struct tBANDJOB {
    const std::function<void(int32_t, int32_t)>* fn = nullptr;
    int32_t count = 0;
    int32_t bands = 0;
    std::atomic<int32_t> next{0};
    int32_t left = 0;    // bands not yet done, under the pool's lock
    int32_t users = 0;   // helpers inside the job, under the pool's lock
    std::exception_ptr failed;   // the first band's exception, thrown again on the caller
    std::atomic<bool> ended{false};   // set with left and users both 0, for the caller's spin
};

class CBandPool {
public:
    static CBandPool& Get()
    {
        static CBandPool* pool = new CBandPool();   // never destroyed: its threads live to the exit
        return *pool;
    }

    int32_t Threads() const { return static_cast<int32_t>(m_workers.size()) + 1; }

    void Run(int32_t count, const std::function<void(int32_t, int32_t)>& fn)
    {
        std::lock_guard<CSrwLock> one(m_run);   // one job at a time
        const int32_t limit = g_limit.load();
        const int32_t threads = limit > 0 ? std::min(limit, Threads()) : Threads();
        if (threads <= 1) {
            fn(0, count);
            return;
        }
        // A few bands a thread: a thread the system holds back leaves its bands to the others.
        const int32_t bands = std::min<int32_t>(threads * kBandsPerThread, count);
        if (bands <= 1) {
            fn(0, count);
            return;
        }
        tBANDJOB job;
        job.fn = &fn;
        job.count = count;
        job.bands = bands;
        job.left = bands;
        {
            std::lock_guard<CSrwLock> lock(m_lock);
            m_job = &job;
            m_helpers = threads - 1;
            ++m_generation;
        }
        m_wake.notify_all();
        Work(job);
        // A helper that takes the job late counts itself in again: the wait below sees it.
        Parallel_SpinUntil(job.ended, kJobSpinMicroseconds);
        std::unique_lock<CSrwLock> lock(m_lock);
        m_done.wait(lock, [&] { return job.left == 0 && job.users == 0; });
        m_job = nullptr;
        lock.unlock();
        if (job.failed)
            std::rethrow_exception(job.failed);
    }

private:
    CBandPool()
    {
        const size_t cores = std::min(std::max(1u, std::thread::hardware_concurrency()), kMaxThreads);
        const size_t threads = std::max<size_t>(1, ThreadsWithRoom(cores, kSpareAddressSpace, kBytesPerThread, cores));
        const unsigned workers = static_cast<unsigned>(threads - 1);
        for (unsigned i = 0; i < workers; ++i) {
            try {
                m_workers.emplace_back([this, i] { Loop(static_cast<int32_t>(i)); });
            } catch (...) {
                break;   // fewer helpers: the caller does more of the work
            }
        }
        for (std::thread& t : m_workers)
            t.detach();
    }

    void Work(tBANDJOB& job)
    {
        t_inBand = true;
        for (;;) {
            const int32_t b = job.next.fetch_add(1);
            if (b >= job.bands)
                break;
            const int32_t first = static_cast<int32_t>(static_cast<int64_t>(job.count) * b / job.bands);
            const int32_t end = static_cast<int32_t>(static_cast<int64_t>(job.count) * (b + 1) / job.bands);
            std::exception_ptr failed;
            try {
                (*job.fn)(first, end);
            } catch (...) {
                failed = std::current_exception();
            }
            std::lock_guard<CSrwLock> lock(m_lock);
            if (failed && !job.failed)
                job.failed = failed;
            if (--job.left == 0 && job.users == 0) {
                job.ended.store(true, std::memory_order_release);
                m_done.notify_all();
            }
        }
        t_inBand = false;
    }

    void Loop(int32_t index)
    {
        uint32_t seen = 0;
        for (;;) {
            tBANDJOB* job = nullptr;
            {
                std::unique_lock<CSrwLock> lock(m_lock);
                m_wake.wait(lock, [&] { return m_generation != seen; });
                seen = m_generation;
                if (index < m_helpers && m_job) {
                    job = m_job;
                    ++job->users;
                }
            }
            if (!job)
                continue;
            Work(*job);
            std::lock_guard<CSrwLock> lock(m_lock);
            if (--job->users == 0 && job->left == 0) {
                job->ended.store(true, std::memory_order_release);
                m_done.notify_all();
            }
        }
    }

    std::vector<std::thread> m_workers;
    CSrwLock m_run;
    CSrwLock m_lock;
    CSrwCondition m_wake;
    CSrwCondition m_done;
    tBANDJOB* m_job = nullptr;   // the job running, under m_lock
    int32_t m_helpers = 0;       // the workers this job may use
    uint32_t m_generation = 0;
};

} // namespace

int32_t Parallel_ThreadCount()
{
    const int32_t threads = CBandPool::Get().Threads();
    const int32_t limit = g_limit.load();
    return limit > 0 && limit < threads ? limit : threads;
}

void Parallel_ForBands(int32_t count, int64_t cost, const std::function<void(int32_t, int32_t)>& fn)
{
    if (count <= 0)
        return;
    if (t_inBand || static_cast<int64_t>(count) * cost < kMinParallelCost) {
        fn(0, count);
        return;
    }
    CBandPool::Get().Run(count, fn);
}

bool Parallel_SpinUntil(const std::atomic<bool>& done, int32_t microseconds)
{
    static const int64_t perSecond = [] {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 0;
    }();
    if (done.load(std::memory_order_acquire))
        return true;
    if (!perSecond || microseconds <= 0)
        return false;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const int64_t until = now.QuadPart + perSecond * microseconds / 1000000;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done.load(std::memory_order_acquire))
                return true;
            _mm_pause();
        }
        QueryPerformanceCounter(&now);
        if (now.QuadPart >= until)
            return done.load(std::memory_order_acquire);
    }
}

void Parallel_SetThreadLimit(int32_t threads)
{
    g_limit.store(threads > 0 ? threads : 0);
}

size_t Parallel_StartThreads(size_t wanted, uint64_t spare, uint64_t perThread, SIZE_T stack,
                             LPTHREAD_START_ROUTINE proc, void* context, std::vector<HANDLE>* threads)
{
    wanted = ThreadsWithRoom(wanted, spare, perThread, 0);
    if (!wanted)
        return 0;
    try {
        threads->reserve(threads->size() + wanted);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    size_t started = 0;
    for (; started < wanted; ++started) {
        HANDLE t = CreateThread(nullptr, stack, proc, context, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!t)
            break;
        threads->push_back(t);
    }
    return started;
}

size_t CHelperThreads::Start(size_t wanted, uint64_t spare, uint64_t perThread, SIZE_T stack,
                             LPTHREAD_START_ROUTINE proc, void* context, std::vector<HANDLE>* threads)
{
    // Counted high until the threads are known: one that left before the count would bring it to
    // nought too early.
    constexpr LONG kCounting = 1 << 20;
    AcquireSRWLockExclusive(&m_lock);
    m_inside += kCounting;
    ReleaseSRWLockExclusive(&m_lock);
    const size_t started = Parallel_StartThreads(wanted, spare, perThread, stack, proc, context, threads);
    AcquireSRWLockExclusive(&m_lock);
    m_inside -= kCounting - static_cast<LONG>(started);
    ReleaseSRWLockExclusive(&m_lock);
    return started;
}

void CHelperThreads::Leave()
{
    AcquireSRWLockExclusive(&m_lock);
    if (--m_inside == 0)
        WakeAllConditionVariable(&m_left);
    ReleaseSRWLockExclusive(&m_lock);
}

void CHelperThreads::WaitAllLeft()
{
    AcquireSRWLockExclusive(&m_lock);
    while (m_inside > 0)
        SleepConditionVariableSRW(&m_left, &m_lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&m_lock);
}
