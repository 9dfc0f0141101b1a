#include "model/record_pool.h"

#include "framework/mem.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr size_t kGrain = 8;
constexpr size_t kLargest = 1024;  // bigger records are heap blocks (with the same head)
constexpr size_t kClasses = kLargest / kGrain;
constexpr size_t kFirstBlock = 64 * 1024;
constexpr size_t kLargestBlock = 1024 * 1024;

// Before each record: its pool and its size (the rounded size for pooled records).
struct alignas(8) tRECORDHEAD {
    tRECORDPOOL* pool;
    uint32_t bytes;
};
constexpr size_t kHead = sizeof(tRECORDHEAD);
// The least record: its head and room for the free list's link.
constexpr size_t kLeast = (kHead + sizeof(void*) + kGrain - 1) / kGrain * kGrain;

// The first bytes of each big block link it to the one made before.
struct alignas(16) tBIGBLOCK {
    tBIGBLOCK* next;
};

} // namespace

struct tRECORDPOOL {
    SRWLOCK lock = SRWLOCK_INIT;
    void* freeLists[kClasses] = {};
    char* cursor = nullptr;
    char* limit = nullptr;
    tBIGBLOCK* blocks = nullptr;
    size_t nextBlock = kFirstBlock;
    int live = 0;
    bool released = false;
};

namespace {

void ReleaseChain(tBIGBLOCK* b)
{
    while (b) {
        tBIGBLOCK* next = b->next;
        VirtualFree(b, 0, MEM_RELEASE);
        b = next;
    }
}

// Giving a big project's pages back to the system takes longer than all else its close does
// (the system clears each page): a worker does it after the close has returned. Its state is
// never torn down, so that it stays sound while the process exits; it is woken through a condition
// variable, so that it keeps no kernel object of its own for the rest of the run.
SRWLOCK g_ReleaseLock = SRWLOCK_INIT;
CONDITION_VARIABLE g_ReleaseWake = CONDITION_VARIABLE_INIT;
tBIGBLOCK* g_ToRelease = nullptr;
bool g_ReleaserStarted = false;
bool g_ReleaserFailed = false;
int g_ChainsPending = 0;  // handed to the worker and not yet given back
int g_FreesPending = 0;   // batches of records a worker frees later, not yet freed

DWORD WINAPI ReleaserMain(void*)
{
    AcquireSRWLockExclusive(&g_ReleaseLock);
    for (;;) {
        while (!g_ToRelease)
            SleepConditionVariableSRW(&g_ReleaseWake, &g_ReleaseLock, INFINITE, 0);
        tBIGBLOCK* chain = g_ToRelease;
        g_ToRelease = nullptr;
        int taken = g_ChainsPending;
        ReleaseSRWLockExclusive(&g_ReleaseLock);
        ReleaseChain(chain);
        AcquireSRWLockExclusive(&g_ReleaseLock);
        g_ChainsPending -= taken;
    }
}

// Hands the chain to the worker (started on first use); false when there is no worker.
bool ReleaseLater(tBIGBLOCK* chain)
{
    AcquireSRWLockExclusive(&g_ReleaseLock);
    if (!g_ReleaserStarted && !g_ReleaserFailed) {
        HANDLE thread = CreateThread(nullptr, 64 * 1024, ReleaserMain, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                     nullptr);
        if (thread) {
            SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
            CloseHandle(thread);
        }
        g_ReleaserStarted = thread != nullptr;
        g_ReleaserFailed = thread == nullptr;
    }
    const bool queued = g_ReleaserStarted;
    if (queued) {
        tBIGBLOCK* last = chain;
        while (last->next)
            last = last->next;
        last->next = g_ToRelease;
        g_ToRelease = chain;
        ++g_ChainsPending;
    }
    ReleaseSRWLockExclusive(&g_ReleaseLock);
    if (queued)
        WakeConditionVariable(&g_ReleaseWake);
    return queued;
}

// A project that grows to big blocks (a large load) takes them already touched: a second worker
// keeps a few ready, its pages faulted in beside the thread that fills them, and gives them back
// to the system once no pool has taken one for a while. It is woken through a condition variable,
// not an event: waking it then costs no call on the system's server for each block.
constexpr int kReadyBlocks = 8;
constexpr DWORD kReadyIdleMs = 2000;
SRWLOCK g_ReadyLock = SRWLOCK_INIT;
CONDITION_VARIABLE g_ReadyWake = CONDITION_VARIABLE_INIT;
tBIGBLOCK* g_Ready = nullptr;      // each kLargestBlock bytes, zero and touched
int g_ReadyCount = 0;
bool g_ReadyWanted = false;        // a pool took one since the worker last looked
bool g_ReadyDropped = false;       // a large project went since a pool last took one
bool g_ReadyStarted = false;
bool g_ReadyFailed = false;

DWORD WINAPI ReadyMain(void*)
{
    AcquireSRWLockExclusive(&g_ReadyLock);
    for (;;) {
        if (!g_ReadyWanted && !SleepConditionVariableSRW(&g_ReadyWake, &g_ReadyLock, kReadyIdleMs, 0) &&
            !g_ReadyWanted) {
            // Idle: the blocks go back.
            tBIGBLOCK* idle = g_Ready;
            g_Ready = nullptr;
            g_ReadyCount = 0;
            ReleaseSRWLockExclusive(&g_ReadyLock);
            ReleaseChain(idle);
            AcquireSRWLockExclusive(&g_ReadyLock);
            continue;
        }
        if (!g_ReadyWanted)
            continue;
        g_ReadyWanted = false;
        while (g_ReadyCount < kReadyBlocks) {
            ReleaseSRWLockExclusive(&g_ReadyLock);
            auto* block = static_cast<tBIGBLOCK*>(VirtualAlloc(nullptr, kLargestBlock, MEM_RESERVE | MEM_COMMIT,
                                                               PAGE_READWRITE));
            // Writing a zero into each page makes the system give the page now; it stays zero.
            if (block)
                for (size_t at = 0; at < kLargestBlock; at += 4096)
                    static_cast<volatile char*>(static_cast<void*>(block))[at] = 0;
            AcquireSRWLockExclusive(&g_ReadyLock);
            if (!block)
                break;
            // Made while a large project went, with no load going on: it goes back too.
            if (g_ReadyDropped && !g_ReadyWanted) {
                block->next = nullptr;
                ReleaseSRWLockExclusive(&g_ReadyLock);
                ReleaseChain(block);
                AcquireSRWLockExclusive(&g_ReadyLock);
                break;
            }
            block->next = g_Ready;
            g_Ready = block;
            ++g_ReadyCount;
        }
    }
}

// A ready big block (its first word cleared), or null; asks the worker for more either way.
tBIGBLOCK* TakeReadyBlock()
{
    AcquireSRWLockExclusive(&g_ReadyLock);
    if (!g_ReadyStarted && !g_ReadyFailed) {
        HANDLE thread = CreateThread(nullptr, 64 * 1024, ReadyMain, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                     nullptr);
        if (thread)
            CloseHandle(thread);
        g_ReadyStarted = thread != nullptr;
        g_ReadyFailed = thread == nullptr;
    }
    tBIGBLOCK* block = g_Ready;
    if (block) {
        g_Ready = block->next;
        --g_ReadyCount;
        block->next = nullptr;
    }
    bool wake = g_ReadyStarted && !g_ReadyWanted;
    g_ReadyWanted = g_ReadyStarted;
    g_ReadyDropped = false;
    ReleaseSRWLockExclusive(&g_ReadyLock);
    if (wake)
        WakeConditionVariable(&g_ReadyWake);
    return block;
}

// A large project gone: the blocks kept ready for the next large load go back now, not once the
// worker has been idle a while (a load going on takes fresh ones).
void DropReadyBlocks()
{
    AcquireSRWLockExclusive(&g_ReadyLock);
    tBIGBLOCK* ready = g_Ready;
    g_Ready = nullptr;
    g_ReadyCount = 0;
    g_ReadyDropped = !g_ReadyWanted;
    ReleaseSRWLockExclusive(&g_ReadyLock);
    ReleaseChain(ready);
}

// A few blocks go back at once; many go to the worker, and with them the ready ones.
void FreeBlocks(tRECORDPOOL* pool)
{
    tBIGBLOCK* chain = pool->blocks;
    size_t count = 0;
    for (tBIGBLOCK* b = chain; b && count < 8; b = b->next)
        ++count;
    // A pool grown to blocks of the largest size took the ready ones.
    const bool large = pool->nextBlock >= kLargestBlock;
    delete pool;
    if (large)
        DropReadyBlocks();
    if (chain && (count < 8 || !ReleaseLater(chain)))
        ReleaseChain(chain);
}

// What is left of a full block, [cursor, limit), serves records of the sizes that fit, largest
// first; the lock is held.
void KeepLeftover(tRECORDPOOL* pool, char* cursor, char* limit)
{
    for (size_t left = static_cast<size_t>(limit - cursor); left >= kLeast;) {
        size_t c = (left > kLargest ? kLargest : left) / kGrain;
        *reinterpret_cast<void**>(cursor + kHead) = pool->freeLists[c - 1];
        pool->freeLists[c - 1] = cursor;
        cursor += c * kGrain;
        left -= c * kGrain;
    }
}

// A new big block of the bytes (a ready one when there is one), linked into the pool's; the
// lock is held.
tBIGBLOCK* NewBlock(tRECORDPOOL* pool, size_t blockBytes)
{
    tBIGBLOCK* block = blockBytes == kLargestBlock ? TakeReadyBlock() : nullptr;
    if (!block)
        block = static_cast<tBIGBLOCK*>(VirtualAlloc(nullptr, blockBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!block)
        return nullptr;
    block->next = pool->blocks;
    pool->blocks = block;
    return block;
}

// Room for size bytes at the cursor, from a new big block when the current one is full; the lock is held.
char* Carve(tRECORDPOOL* pool, size_t size)
{
    if (static_cast<size_t>(pool->limit - pool->cursor) < size) {
        size_t blockBytes = pool->nextBlock;
        char* cursor = pool->cursor;
        char* limit = pool->limit;
        tBIGBLOCK* block = NewBlock(pool, blockBytes);
        if (!block)
            return nullptr;
        if (pool->nextBlock < kLargestBlock)
            pool->nextBlock *= 2;
        KeepLeftover(pool, cursor, limit);
        pool->cursor = reinterpret_cast<char*>(block) + sizeof(tBIGBLOCK);
        pool->limit = reinterpret_cast<char*>(block) + blockBytes;
    }
    char* at = pool->cursor;
    pool->cursor += size;
    return at;
}

} // namespace

tRECORDPOOL* RecordPool_Create()
{
    return new (std::nothrow) tRECORDPOOL();
}

void* RecordPool_Alloc(tRECORDPOOL* pool, size_t bytes)
{
    if (!pool || bytes > 0x7FFFFFF0u - kHead)
        return nullptr;
    size_t size = (kHead + (bytes ? bytes : 1) + kGrain - 1) / kGrain * kGrain;
    if (size > kLargest) {
        auto* head = static_cast<tRECORDHEAD*>(Mem_Alloc(kHead + bytes));
        if (!head)
            return nullptr;
        head->pool = pool;
        head->bytes = static_cast<uint32_t>(size);
        AcquireSRWLockExclusive(&pool->lock);
        ++pool->live;
        ReleaseSRWLockExclusive(&pool->lock);
        return head + 1;
    }
    if (!Mem_CountBlock())
        return nullptr;
    AcquireSRWLockExclusive(&pool->lock);
    size_t c = size / kGrain - 1;
    char* at = static_cast<char*>(pool->freeLists[c]);
    if (at) {
        pool->freeLists[c] = *reinterpret_cast<void**>(at + kHead);
        std::memset(at, 0, size);
    } else {
        at = Carve(pool, size);  // new pages are zero already
    }
    if (at)
        ++pool->live;
    ReleaseSRWLockExclusive(&pool->lock);
    if (!at) {
        Mem_UncountBlock();
        return nullptr;
    }
    auto* head = reinterpret_cast<tRECORDHEAD*>(at);
    head->pool = pool;
    head->bytes = static_cast<uint32_t>(size);
    return head + 1;
}

void* RecordPool_CarveAlloc(tRECORDCARVER* carver, size_t bytes)
{
    tRECORDPOOL* pool = carver ? carver->pool : nullptr;
    if (!pool || bytes > 0x7FFFFFF0u - kHead)
        return nullptr;
    size_t size = (kHead + (bytes ? bytes : 1) + kGrain - 1) / kGrain * kGrain;
    if (size > kLargest)
        return RecordPool_Alloc(pool, bytes);
    bool each = Mem_CountsEachBlock();
    if (each && !Mem_CountBlock())
        return nullptr;
    if (static_cast<size_t>(carver->limit - carver->cursor) < size) {
        AcquireSRWLockExclusive(&pool->lock);
        KeepLeftover(pool, carver->cursor, carver->limit);
        pool->live += carver->count;
        tBIGBLOCK* block = NewBlock(pool, kLargestBlock);
        ReleaseSRWLockExclusive(&pool->lock);
        Mem_CountBlocks(carver->uncounted);
        carver->count = 0;
        carver->uncounted = 0;
        carver->cursor = carver->limit = nullptr;
        if (!block) {
            if (each)
                Mem_UncountBlock();
            return nullptr;
        }
        carver->cursor = reinterpret_cast<char*>(block) + sizeof(tBIGBLOCK);
        carver->limit = reinterpret_cast<char*>(block) + kLargestBlock;
    }
    auto* head = reinterpret_cast<tRECORDHEAD*>(carver->cursor);
    carver->cursor += size;
    ++carver->count;
    if (!each)
        ++carver->uncounted;
    head->pool = pool;
    head->bytes = static_cast<uint32_t>(size);
    return head + 1;
}

void RecordPool_EndCarving(tRECORDCARVER* carver)
{
    if (!carver || !carver->pool)
        return;
    tRECORDPOOL* pool = carver->pool;
    AcquireSRWLockExclusive(&pool->lock);
    KeepLeftover(pool, carver->cursor, carver->limit);
    pool->live += carver->count;
    ReleaseSRWLockExclusive(&pool->lock);
    Mem_CountBlocks(carver->uncounted);
    carver->count = 0;
    carver->uncounted = 0;
    carver->cursor = carver->limit = nullptr;
}

size_t RecordPool_RecordBytes(const void* record)
{
    const auto* head = static_cast<const tRECORDHEAD*>(record) - 1;
    return head->bytes - kHead;
}

void RecordPool_Free(void* record)
{
    if (!record)
        return;
    auto* head = static_cast<tRECORDHEAD*>(record) - 1;
    tRECORDPOOL* pool = head->pool;
    size_t size = head->bytes;
    if (size > kLargest)
        Mem_Free(head);
    else
        Mem_UncountBlock();
    AcquireSRWLockExclusive(&pool->lock);
    if (size <= kLargest) {
        size_t c = size / kGrain - 1;
        *static_cast<void**>(record) = pool->freeLists[c];
        pool->freeLists[c] = head;
    }
    bool last = --pool->live == 0 && pool->released;
    ReleaseSRWLockExclusive(&pool->lock);
    if (last)
        FreeBlocks(pool);
}

void RecordPool_Release(tRECORDPOOL* pool)
{
    if (!pool)
        return;
    AcquireSRWLockExclusive(&pool->lock);
    pool->released = true;
    bool empty = pool->live == 0;
    ReleaseSRWLockExclusive(&pool->lock);
    if (empty)
        FreeBlocks(pool);
}

void RecordPool_AnnounceFrees(int batches)
{
    AcquireSRWLockExclusive(&g_ReleaseLock);
    g_FreesPending += batches;
    ReleaseSRWLockExclusive(&g_ReleaseLock);
}

void RecordPool_EndFrees(int batches)
{
    AcquireSRWLockExclusive(&g_ReleaseLock);
    g_FreesPending -= batches;
    ReleaseSRWLockExclusive(&g_ReleaseLock);
}

void RecordPool_WaitForReleases()
{
    for (;;) {
        AcquireSRWLockExclusive(&g_ReleaseLock);
        int pending = g_ChainsPending + g_FreesPending;
        ReleaseSRWLockExclusive(&g_ReleaseLock);
        if (!pending)
            return;
        Sleep(1);
    }
}

int RecordPool_GetLiveCount(const tRECORDPOOL* pool)
{
    return pool ? pool->live : 0;
}

size_t RecordPool_GetReadyBytes()
{
    AcquireSRWLockExclusive(&g_ReadyLock);
    const size_t bytes = static_cast<size_t>(g_ReadyCount) * kLargestBlock;
    ReleaseSRWLockExclusive(&g_ReadyLock);
    return bytes;
}
