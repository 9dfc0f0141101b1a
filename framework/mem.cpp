#include "framework/mem.h"

#include <windows.h>

#include <atomic>

namespace {
// Apart: the live count changes with every block on every thread, the test hook is read as often.
alignas(64) std::atomic<int32_t> g_liveBlocks{0};
alignas(64) std::atomic<int32_t> g_failAfter{-1};

// The process heap, where GMEM_FIXED global blocks live: the blocks stay global-heap blocks
// (GlobalHandle and GlobalSize know them) without the global functions' handle validation.
HANDLE Heap()
{
    static const HANDLE heap = [] {
        HANDLE h = GetProcessHeap();
        ULONG lowFragmentation = 2;
        HeapSetInformation(h, HeapCompatibilityInformation, &lowFragmentation, sizeof(lowFragmentation));
        return h;
    }();
    return heap;
}
}

namespace {
bool TakeBudget()
{
    int32_t budget = g_failAfter.load(std::memory_order_relaxed);
    if (budget >= 0) {
        if (budget == 0)
            return false;
        g_failAfter.fetch_sub(1, std::memory_order_relaxed);
    }
    return true;
}
}

void* Mem_Alloc(size_t bytes)
{
    if (!TakeBudget())
        return nullptr;
    void* block = HeapAlloc(Heap(), HEAP_ZERO_MEMORY, bytes ? bytes : 1);
    if (block)
        g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

bool Mem_CountBlock()
{
    if (!TakeBudget())
        return false;
    g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool Mem_CountsEachBlock()
{
    return g_failAfter.load(std::memory_order_relaxed) >= 0;
}

void Mem_CountBlocks(int32_t count)
{
    g_liveBlocks.fetch_add(count, std::memory_order_relaxed);
}

void Mem_UncountBlock()
{
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

void* Mem_Alloc2(size_t bytes)
{
    return Mem_Alloc(bytes);
}

void* Mem_Free(void* block)
{
    if (!block)
        return nullptr;
    // A block the heap does not know is refused and handed back, as the global free does.
    if (!HeapFree(Heap(), 0, block))
        return block;
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    return nullptr;
}

void* Mem_AllocPages(size_t bytes)
{
    if (!TakeBudget())
        return nullptr;
    void* block = VirtualAlloc(nullptr, bytes ? bytes : 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (block)
        g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void Mem_FreePages(void* block)
{
    if (block && VirtualFree(block, 0, MEM_RELEASE))
        g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

int32_t Mem_GetLiveCount()
{
    return g_liveBlocks.load(std::memory_order_relaxed);
}

void Mem_SetFailAfter(int32_t successes)
{
    g_failAfter.store(successes, std::memory_order_relaxed);
}

namespace {
std::atomic<int> g_processEnding{0};
} // namespace

void Mem_SetProcessEnding(int ending)
{
    g_processEnding.store(ending, std::memory_order_relaxed);
}

bool Mem_IsProcessEnding()
{
    return g_processEnding.load(std::memory_order_relaxed) != 0;
}
