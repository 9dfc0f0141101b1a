// Read-only records shared by the many owners that hold one of a few values (events' fades, audio
// properties): a table per record type that lives as long as the process, so a pointer into it never
// dangles and needs no count. Records are compared byte for byte: a type kept here has no padding.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <cstring>

// A global of this type is zero-filled before any code runs (no constructor): usable from any thread
// at any time.
template <class T, int32_t kMax, uint32_t kBuckets>
class CSharedRecords {
public:
    bool Holds(const T* r) const { return r >= m_records && r < m_records + kMax; }

    // The shared record of the values, or null once the table is full.
    const T* Share(const T& v)
    {
        // Owners made in a run mostly repeat the last two values met. Any thread may replace either:
        // what is read is always some published record, checked before use.
        for (const T*& slot : m_recent)
            if (const T* recent = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
                recent && std::memcmp(recent, &v, sizeof(v)) == 0)
                return recent;
        const uint32_t bucket = Hash(v) % kBuckets;
        const T* found = Find(v, bucket);
        if (!found) {
            AcquireSRWLockExclusive(&m_lock);
            found = Find(v, bucket);
            if (!found && m_count < kMax) {
                int32_t i = m_count++;
                m_records[i] = v;
                m_next[i] = m_heads[bucket] - 1;
                __atomic_store_n(&m_heads[bucket], i + 1, __ATOMIC_RELEASE);
                found = &m_records[i];
            }
            ReleaseSRWLockExclusive(&m_lock);
        }
        if (found)
            __atomic_store_n(&m_recent[__atomic_fetch_add(&m_turn, 1u, __ATOMIC_RELAXED) & 1], found,
                             __ATOMIC_RELEASE);
        return found;
    }

private:
    static uint32_t Hash(const T& v)
    {
        const auto* b = reinterpret_cast<const uint8_t*>(&v);
        uint32_t h = 2166136261u;
        for (size_t i = 0; i < sizeof(v); ++i)
            h = (h ^ b[i]) * 16777619u;
        return h;
    }

    // Records are never changed once published, so readers walk the chains without the lock.
    const T* Find(const T& v, uint32_t bucket) const
    {
        for (int32_t i = __atomic_load_n(&m_heads[bucket], __ATOMIC_ACQUIRE) - 1; i >= 0; i = m_next[i])
            if (std::memcmp(&m_records[i], &v, sizeof(v)) == 0)
                return &m_records[i];
        return nullptr;
    }

    T m_records[kMax];
    int32_t m_next[kMax];       // the next record in its bucket, -1 none
    int32_t m_heads[kBuckets];  // first record + 1, 0 none; published with release order
    int32_t m_count;            // written under the lock
    SRWLOCK m_lock;
    const T* m_recent[2];
    uint32_t m_turn;
};
