// Large frames and masks worked on in bands by a few threads at once, the caller among them. A
// few: every thread reserves its stack in a 32-bit address space, and the bands' own buffers
// multiply with them.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <vector>

#include <windows.h>

// The threads a band job runs on, the caller's included (1 to 12: the processors, as the address
// space has room, and no more than the limit a test set).
int32_t Parallel_ThreadCount();

// Runs fn(first, end) over [0, count) in bands, one per thread at most, when count times the work
// of one item (cost) is large enough to pay; otherwise fn(0, count) here. Bands run one job at a
// time; a job started from inside a band runs on that band's thread. An exception thrown in a band
// reaches the caller once every band has ended.
void Parallel_ForBands(int32_t count, int64_t cost, const std::function<void(int32_t, int32_t)>& fn);

// Until done is set, or about microseconds have gone by: a waiter that expects its wake within
// that time is on its way at once, where a sleep's wake takes tens of microseconds (more on an
// idle machine, whose processors sleep deeper). Whether done was seen set.
bool Parallel_SpinUntil(const std::atomic<bool>& done, int32_t microseconds);

// Tests and benchmarks: at most this many threads a job from now on (0: as many as the pool has).
void Parallel_SetThreadLimit(int32_t threads);

// Starts up to wanted threads running proc(context), as many as the address space has room for
// (perThread bytes each, spare left over), appended to threads; how many started.
size_t Parallel_StartThreads(size_t wanted, uint64_t spare, uint64_t perThread, SIZE_T stack,
                             LPTHREAD_START_ROUTINE proc, void* context, std::vector<HANDLE>* threads);

// The helper threads of one owner, counted while they run its code: the owner may go once every
// one has left (Leave is a helper's last touch of it), without waiting for the threads to end,
// which costs about as much as a small job.
class CHelperThreads {
public:
    CHelperThreads() = default;
    CHelperThreads(const CHelperThreads&) = delete;
    CHelperThreads& operator=(const CHelperThreads&) = delete;

    // Parallel_StartThreads, each thread started counted in.
    size_t Start(size_t wanted, uint64_t spare, uint64_t perThread, SIZE_T stack, LPTHREAD_START_ROUTINE proc,
                 void* context, std::vector<HANDLE>* threads);
    // On a helper, last: after it the helper touches nothing of the owner.
    void Leave();
    // Until every helper started has left.
    void WaitAllLeft();

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_left = CONDITION_VARIABLE_INIT;
    LONG m_inside = 0;
};
