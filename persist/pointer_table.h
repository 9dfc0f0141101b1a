// An open table from records to values, for the passes over every event or take of a big project:
// a std::unordered_map's division and node for each look cost several times the rest of such a
// pass.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

template <typename K, typename V>
class CPointerTable {
public:
    // Room for count more keys, so that adding them does not grow the table (or throw).
    void Reserve(size_t count)
    {
        while ((m_used + count) * 2 > m_slots.size())
            Grow();
    }
    // The key's value, made (V{}) when the key is new; key is not null. Throws std::bad_alloc.
    V& At(const K* key)
    {
        if ((m_used + 1) * 2 > m_slots.size())
            Grow();
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Slot(key, mask);; i = (i + 1) & mask) {
            tSLOT& s = m_slots[i];
            if (s.first == key)
                return s.second;
            if (!s.first) {
                s.first = key;
                ++m_used;
                return s.second;
            }
        }
    }
    // The key's value, or null.
    const V* Find(const K* key) const
    {
        if (m_slots.empty())
            return nullptr;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Slot(key, mask);; i = (i + 1) & mask) {
            const tSLOT& s = m_slots[i];
            if (s.first == key)
                return &s.second;
            if (!s.first)
                return nullptr;
        }
    }
    size_t Size() const { return m_used; }
    // f(key, value) for each key, in no particular order.
    template <typename F>
    void ForEach(F&& f) const
    {
        for (const tSLOT& s : m_slots)
            if (s.first)
                f(const_cast<K*>(s.first), s.second);
    }

private:
    using tSLOT = std::pair<const K*, V>;
    static size_t Slot(const K* key, size_t mask)
    {
        // Records lie 8 bytes apart at least; one 32-bit multiply spreads the rest.
        const uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) >> 3) * 2654435761u;
        return static_cast<size_t>(h >> 7) & mask;
    }
    void Grow()
    {
        std::vector<tSLOT> old(m_slots.empty() ? 64 : m_slots.size() * 2);
        old.swap(m_slots);
        m_used = 0;
        for (const tSLOT& s : old)
            if (s.first)
                At(s.first) = s.second;
    }

    std::vector<tSLOT> m_slots;
    size_t m_used = 0;
};
