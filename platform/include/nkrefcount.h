// A reference count that threads share. Taking a reference publishes nothing (relaxed); giving one
// back releases what its holder wrote, and the release that reaches 0 acquires all of that before
// the object goes.
#pragma once

#include <windows.h>

#include <atomic>

class CNkRefCount {
public:
    explicit CNkRefCount(LONG initial = 1) : m_count(initial) {}
    CNkRefCount(const CNkRefCount&) = delete;
    CNkRefCount& operator=(const CNkRefCount&) = delete;

    // The count after the change.
    LONG AddRef() { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
    LONG Release() { return m_count.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    LONG Get() const { return m_count.load(std::memory_order_acquire); }

private:
    std::atomic<LONG> m_count;
};
