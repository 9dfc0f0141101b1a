#include "framework/mem.h"

#include <windows.h>

#include <atomic>

namespace {
std::atomic<int32_t> g_liveBlocks{0};
std::atomic<int32_t> g_failAfter{-1};
}

void* Mem_Alloc(size_t bytes)
{
    int32_t budget = g_failAfter.load(std::memory_order_relaxed);
    if (budget >= 0) {
        if (budget == 0)
            return nullptr;
        g_failAfter.fetch_sub(1, std::memory_order_relaxed);
    }
    // GMEM_FIXED: the handle is the pointer, so the block needs no separate lock.
    void* block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes ? bytes : 1);
    if (block)
        g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void* Mem_Alloc2(size_t bytes)
{
    return Mem_Alloc(bytes);
}

void* Mem_Free(void* block)
{
    if (!block)
        return nullptr;
    HGLOBAL handle = GlobalHandle(block);
    if (!handle)
        return block;
    GlobalUnlock(handle);
    HGLOBAL result = GlobalFree(handle);
    if (!result)
        g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    return result;
}

int32_t Mem_GetLiveCount()
{
    return g_liveBlocks.load(std::memory_order_relaxed);
}

void Mem_SetFailAfter(int32_t successes)
{
    g_failAfter.store(successes, std::memory_order_relaxed);
}
