// The project's reader/writer lock.
//
// One critical section guards a table of 16 reader slots; two interlocked counters tell writers and
// readers about each other; waiting is done with short sleeps. Writers exclude each other (a second
// writer thread waits for the first to finish) and wait for the readers inside; readers give way to
// a writer unless they already read, so a re-entering reader cannot deadlock against a waiting writer.
// An acquisition never returns as if it held the lock when it does not: it keeps waiting (reporting
// the stall) or, with a time limit, fails and holds nothing.
//
// A reader that asks for the exclusive lock while another thread already is the writer would wait
// for that writer, which waits for the reader's own reads: both forever. Without a time limit the
// reader's reads step aside while it waits, so the other writer goes first; they count again once
// the reader is the writer. What it read before may have changed by then. With a time limit the
// request fails at once with NK_E_LOCKUPGRADE and the reads stay held.
#include "model/project_lock.h"

#include "model/track_hold.h"

#include <atomic>
#include <cstring>

namespace {

constexpr int32_t kDefaultTries = 10000;
constexpr int32_t kDefaultWaitMs = 10;
// Passes that only yield the processor before the first sleep: most holds are short.
constexpr int32_t kYieldPasses = 64;

std::atomic<LONG> g_stalls;
std::atomic<LONG> g_strayReleases;
std::atomic<LONG> g_upgradeConflicts;
std::atomic<LONG> g_misses;
std::atomic<PFNPROJECTLOCKMISS> g_missHandler;

void ReportStall(const tPROJECTLOCK* lock, int exclusive)
{
    g_stalls.fetch_add(1, std::memory_order_relaxed);
    wchar_t text[160];
    wsprintfW(text, L"Tovin: project lock stalled (%s, thread %lu, writer %lu, readers %ld)\n",
              exclusive ? L"exclusive" : L"shared", GetCurrentThreadId(),
              static_cast<unsigned long>(lock->dwWriterThread.load(std::memory_order_relaxed)),
              lock->nSharedCount.load(std::memory_order_relaxed));
    OutputDebugStringW(text);
}

void ReportUpgradeConflict(const tPROJECTLOCK* lock, LONG reads)
{
    g_upgradeConflicts.fetch_add(1, std::memory_order_relaxed);
    wchar_t text[160];
    wsprintfW(text, L"Tovin: project lock upgrade while thread %lu writes (thread %lu, reads %ld)\n",
              static_cast<unsigned long>(lock->dwWriterThread.load(std::memory_order_relaxed)),
              GetCurrentThreadId(), reads);
    OutputDebugStringW(text);
}

void ReportStrayRelease()
{
    g_strayReleases.fetch_add(1, std::memory_order_relaxed);
    OutputDebugStringW(L"Tovin: project lock released by a thread that does not hold it\n");
}

// Waits between passes: yields first, then sleeps; counts the tries and tells when time is up.
class CBackoff {
public:
    CBackoff(const tPROJECTLOCK* lock, int exclusive, DWORD timeoutMs)
        : m_lock(lock), m_exclusive(exclusive), m_timeout(timeoutMs), m_start(GetTickCount())
    {
        m_tries = lock->nTries > 0 ? lock->nTries : kDefaultTries;
        m_triesLeft = m_tries;
        int32_t wait = lock->nWaitMs > 0 ? lock->nWaitMs : kDefaultWaitMs;
        m_sleepMs = exclusive ? static_cast<DWORD>(wait / 2) : static_cast<DWORD>(wait);
    }

    // False when the time limit has passed.
    bool Wait()
    {
        if (m_passes < kYieldPasses) {
            ++m_passes;
            SwitchToThread();
        } else {
            Sleep(m_sleepMs);
            if (--m_triesLeft <= 0) {
                ReportStall(m_lock, m_exclusive);
                m_triesLeft = m_tries;
            }
        }
        if (m_timeout != INFINITE && GetTickCount() - m_start >= m_timeout)
            return false;
        return true;
    }

private:
    const tPROJECTLOCK* m_lock;
    int m_exclusive;
    DWORD m_timeout;
    DWORD m_start;
    int32_t m_tries = 0;
    int32_t m_triesLeft = 0;
    int32_t m_passes = 0;
    DWORD m_sleepMs = 0;
};

tPROJECTREADER* FindSlot(tPROJECTLOCK* lock, DWORD thread)
{
    for (auto& slot : lock->aReaders)
        if (slot.dwThread == thread)
            return &slot;
    return nullptr;
}

void DecrementShared(tPROJECTLOCK* lock)
{
    LONG v = lock->nSharedCount.fetch_sub(1) - 1;
    if (v < 0)
        lock->nSharedCount.compare_exchange_strong(v, 0);
}

// Shared reads held by the calling thread (they count in the shared count).
LONG OwnSharedHolds(tPROJECTLOCK* lock, DWORD me)
{
    EnterCriticalSection(&lock->csReaders);
    tPROJECTREADER* slot = FindSlot(lock, me);
    LONG held = slot ? slot->nCount : 0;
    LeaveCriticalSection(&lock->csReaders);
    return held;
}

NKRESULT AcquireExclusive(tPROJECTLOCK* lock, DWORD me, DWORD timeoutMs)
{
    // Only the writing thread changes the count while it writes, and a nested hold keeps it above
    // zero throughout: it needs no locked instruction (edits nest deeply, once per record read).
    if (static_cast<DWORD>(lock->dwWriterThread.load(std::memory_order_relaxed)) == me) {
        LONG held = lock->nWriterCount.load(std::memory_order_relaxed) + 1;
        lock->nWriterCount.store(held, std::memory_order_relaxed);
        return held;
    }

    // Become the one writer: another writer thread makes us wait until it has finished.
    CBackoff backoff(lock, 1, timeoutMs);
    LONG lent = 0;   // our reads, stepped aside for the other writer
    for (LONG none = 0;
         !lock->dwWriterThread.compare_exchange_strong(none, static_cast<LONG>(me), std::memory_order_acquire);
         none = 0) {
        if (!lent) {
            LONG own = OwnSharedHolds(lock, me);
            if (own > 0) {
                ReportUpgradeConflict(lock, own);
                if (timeoutMs != INFINITE)
                    return NK_E_LOCKUPGRADE;
                lock->nSharedCount.fetch_sub(own);
                lent = own;
            }
        }
        // Only a wait with a time limit ends here, and that never lent its reads.
        if (!backoff.Wait())
            return NK_E_LOCKTIMEOUT;
    }
    if (lent)
        lock->nSharedCount.fetch_add(lent);
    // Registered before the readers are looked at (sequentially consistent with the readers' side).
    LONG count = lock->nWriterCount.fetch_add(1) + 1;

    // Readers that are not yet inside now give way; wait for those inside (our own reads excepted).
    LONG own = OwnSharedHolds(lock, me);
    while (lock->nSharedCount.load() - own > 0) {
        if (!backoff.Wait()) {
            if (lock->nWriterCount.fetch_sub(1) - 1 <= 0) {
                lock->nWriterCount.store(0);
                lock->dwWriterThread.store(0, std::memory_order_release);
            }
            return NK_E_LOCKTIMEOUT;
        }
    }
    return count;
}

NKRESULT AcquireShared(tPROJECTLOCK* lock, DWORD me, DWORD timeoutMs)
{
    if (me == lock->dwOwnerThread.load(std::memory_order_relaxed))
        return NK_S_OK;
    CBackoff backoff(lock, 0, timeoutMs);
    for (;;) {
        // Counted in before the writer is looked at (sequentially consistent with the writer's side).
        lock->nSharedCount.fetch_add(1);
        EnterCriticalSection(&lock->csReaders);
        tPROJECTREADER* slot = FindSlot(lock, me);
        if (!slot) {
            slot = FindSlot(lock, 0);
            if (slot) {
                slot->dwThread = me;
                slot->nCount = 0;
            }
        }
        // The writing thread itself may read; anyone else who does not read yet gives way to it.
        bool writerWaits = lock->nWriterCount.load() > 0 &&
                           static_cast<DWORD>(lock->dwWriterThread.load(std::memory_order_relaxed)) != me;
        if (slot && !(writerWaits && slot->nCount == 0)) {
            ++slot->nCount;
            LeaveCriticalSection(&lock->csReaders);
            return NK_S_OK;
        }
        LeaveCriticalSection(&lock->csReaders);
        DecrementShared(lock);
        if (!backoff.Wait()) {
            // Give back a slot claimed on this attempt.
            EnterCriticalSection(&lock->csReaders);
            tPROJECTREADER* claimed = FindSlot(lock, me);
            if (claimed && claimed->nCount <= 0) {
                claimed->dwThread = 0;
                claimed->nCount = 0;
            }
            LeaveCriticalSection(&lock->csReaders);
            return NK_E_LOCKTIMEOUT;
        }
    }
}

} // namespace

// Every field to zero (the atomics one by one: they are not plain bytes).
void ClearLockState(tPROJECTLOCK* lock)
{
    lock->dwOwnerThread.store(0, std::memory_order_relaxed);
    lock->nTries = 0;
    lock->nWaitMs = 0;
    std::memset(&lock->csReaders, 0, sizeof(lock->csReaders));
    lock->nSharedCount.store(0, std::memory_order_relaxed);
    std::memset(lock->aReaders, 0, sizeof(lock->aReaders));
    lock->dwWriterThread.store(0, std::memory_order_relaxed);
    lock->nWriterCount.store(0, std::memory_order_relaxed);
}

void ProjectLock_Init(tPROJECTLOCK* lock, DWORD ownerThread)
{
    ClearLockState(lock);
    lock->dwOwnerThread.store(ownerThread, std::memory_order_relaxed);
    lock->nTries = kDefaultTries;
    lock->nWaitMs = kDefaultWaitMs;
    InitializeCriticalSection(&lock->csReaders);
}

void ProjectLock_Delete(tPROJECTLOCK* lock)
{
    DeleteCriticalSection(&lock->csReaders);
    ClearLockState(lock);
}

NKRESULT ProjectLock_Acquire(tPROJECTLOCK* lock, int exclusive, DWORD timeoutMs)
{
    DWORD me = GetCurrentThreadId();
    return exclusive ? AcquireExclusive(lock, me, timeoutMs) : AcquireShared(lock, me, timeoutMs);
}

int32_t ProjectLock_Release(tPROJECTLOCK* lock, int exclusive)
{
    DWORD me = GetCurrentThreadId();
    if (exclusive) {
        if (static_cast<DWORD>(lock->dwWriterThread.load(std::memory_order_relaxed)) != me) {
            // Not ours to release: another thread's exclusive hold stays intact.
            if (lock->nWriterCount.load() > 0 || lock->dwWriterThread.load() != 0)
                ReportStrayRelease();
            return lock->nWriterCount.load();
        }
        // A nested hold ends as it began; the last one publishes the edits.
        LONG held = lock->nWriterCount.load(std::memory_order_relaxed);
        if (held > 1) {
            lock->nWriterCount.store(held - 1, std::memory_order_relaxed);
            return held - 1;
        }
        LONG v = lock->nWriterCount.fetch_sub(1, std::memory_order_release) - 1;
        if (v <= 0) {
            lock->nWriterCount.store(0);
            // The edits made under the lock are visible to whoever takes it next.
            lock->dwWriterThread.store(0, std::memory_order_release);
            v = 0;
        }
        return v;
    }
    if (me == lock->dwOwnerThread.load(std::memory_order_relaxed))
        return 0;
    EnterCriticalSection(&lock->csReaders);
    tPROJECTREADER* slot = FindSlot(lock, me);
    bool held = slot && slot->nCount > 0;
    if (slot && --slot->nCount <= 0) {
        slot->dwThread = 0;
        slot->nCount = 0;
    }
    LeaveCriticalSection(&lock->csReaders);
    if (!held) {
        // A release without an acquisition must not take another reader's count away.
        ReportStrayRelease();
        return lock->nSharedCount.load();
    }
    LONG v = lock->nSharedCount.fetch_sub(1, std::memory_order_release) - 1;
    if (v < 0) {
        LONG seen = v;
        lock->nSharedCount.compare_exchange_strong(seen, 0);
        v = 0;
    }
    return v;
}

tPROJECTREADER* ProjectLock_FindReaderSlot(tPROJECTLOCK* lock, DWORD thread)
{
    if (!lock)
        return nullptr;
    EnterCriticalSection(&lock->csReaders);
    tPROJECTREADER* slot = FindSlot(lock, thread);
    LeaveCriticalSection(&lock->csReaders);
    return slot;
}

LONG ProjectLock_GetStallCount()
{
    return g_stalls.load(std::memory_order_relaxed);
}

LONG ProjectLock_GetStrayReleaseCount()
{
    return g_strayReleases.load(std::memory_order_relaxed);
}

LONG ProjectLock_GetUpgradeConflictCount()
{
    return g_upgradeConflicts.load(std::memory_order_relaxed);
}

void Project_Lock(tPROJECT* project, int exclusive)
{
    if (project)
        ProjectLock_Acquire(&project->lock, exclusive, INFINITE);
}

int32_t Project_LockEx(tPROJECT* project, int exclusive)
{
    return project ? ProjectLock_Acquire(&project->lock, exclusive, INFINITE) : 0;
}

NKRESULT Project_TryLock(tPROJECT* project, int exclusive, DWORD timeoutMs)
{
    return project ? ProjectLock_Acquire(&project->lock, exclusive, timeoutMs) : NK_S_OK;
}

int32_t Project_Unlock(tPROJECT* project, int exclusive)
{
    if (!project)
        return 0;
    // The edit ends: the tracks it held go back to the engines while it still holds the lock.
    if (exclusive && project->pEditHeld && project->lock.nWriterCount.load(std::memory_order_relaxed) == 1 &&
        static_cast<DWORD>(project->lock.dwWriterThread.load(std::memory_order_relaxed)) == GetCurrentThreadId())
        Project_ReleaseEditHolds(project);
    return ProjectLock_Release(&project->lock, exclusive);
}

int Project_IsLocked(tPROJECT* project, int mode)
{
    if (!project)
        return 0;
    if (mode == 0)
        return project->lock.nSharedCount.load() > 0 ? 1 : 0;
    if (mode == 1)
        return project->lock.nWriterCount.load() > 0 ? 1 : 0;
    return 0;
}

DWORD Project_GetOwnerThread(tPROJECT* project)
{
    return project ? project->lock.dwOwnerThread.load(std::memory_order_relaxed) : 0;
}

DWORD Project_SetOwnerThread(tPROJECT* project, DWORD thread)
{
    if (!project)
        return 0;
    tPROJECTLOCK* lock = &project->lock;
    DWORD old = lock->dwOwnerThread.exchange(thread);
    DWORD me = GetCurrentThreadId();
    int32_t wait = lock->nWaitMs > 0 ? lock->nWaitMs : kDefaultWaitMs;
    // Waits for another thread's edit to end (never for the caller's own).
    while (lock->nWriterCount.load() != 0 && static_cast<DWORD>(lock->dwWriterThread.load()) != me)
        Sleep(static_cast<DWORD>(wait));
    return old;
}

tPROJECTREADER* Project_FindReaderSlot(tPROJECT* project, DWORD thread)
{
    return project ? ProjectLock_FindReaderSlot(&project->lock, thread) : nullptr;
}
bool Project_HoldsLock(tPROJECT* project, int exclusive)
{
    if (!project)
        return true;
    tPROJECTLOCK* lock = &project->lock;
    DWORD me = GetCurrentThreadId();
    bool writing = static_cast<DWORD>(lock->dwWriterThread.load()) == me && lock->nWriterCount.load() > 0;
    if (exclusive || writing)
        return writing;
    if (me == lock->dwOwnerThread.load(std::memory_order_relaxed))
        return true;
    EnterCriticalSection(&lock->csReaders);
    tPROJECTREADER* slot = FindSlot(lock, me);
    bool reading = slot && slot->nCount > 0;
    LeaveCriticalSection(&lock->csReaders);
    return reading;
}

PFNPROJECTLOCKMISS ProjectLock_SetMissHandler(PFNPROJECTLOCKMISS handler)
{
    return g_missHandler.exchange(handler);
}

void ProjectLock_ReportMiss(const char* function, int exclusive)
{
    g_misses.fetch_add(1, std::memory_order_relaxed);
    if (PFNPROJECTLOCKMISS handler = g_missHandler.load()) {
        handler(function, exclusive);
        return;
    }
    char text[160];
    wsprintfA(text, "Tovin: %s ran without the %s project lock it expects its caller to hold\n",
              function ? function : "?", exclusive ? "exclusive" : "shared");
    OutputDebugStringA(text);
}

LONG ProjectLock_GetMissCount()
{
    return g_misses.load(std::memory_order_relaxed);
}
