// The processor test. Asked on every kernel call, so it reads one cached word.
#include <cpuid.h>
#include <atomic>

#include "nkcpu.h"

namespace {

uint32_t DetectFeatures()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return 0;
    uint32_t bits = 0;
    if (d & bit_MMX)
        bits |= NKCPU_MMX;
    if (d & bit_SSE)
        bits |= NKCPU_SSE;
    if (d & bit_SSE2)
        bits |= NKCPU_SSE2;
    // The system must save the upper halves of the registers across thread switches.
    if ((c & bit_AVX) && (c & bit_OSXSAVE)) {
        unsigned lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        if ((lo & 6) == 6)
            bits |= NKCPU_AVX;
    }
    return bits;
}

const uint32_t g_features = DetectFeatures();
std::atomic<LONG> g_mask{-1};   // a setting: relaxed

} // namespace

uint32_t NKCALL NkGetCPUSupport(int)
{
    return g_features & static_cast<uint32_t>(g_mask.load(std::memory_order_relaxed));
}

uint32_t NKCALL NkSetCPUSupportMask(uint32_t mask)
{
    return static_cast<uint32_t>(g_mask.exchange(static_cast<LONG>(mask), std::memory_order_relaxed));
}
