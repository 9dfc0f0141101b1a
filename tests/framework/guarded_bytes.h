// Bytes that end right before a page no one may read: a decoder that reads one byte past them
// faults at once instead of reading what happens to lie there.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <string.h>

#include <vector>

class CGuardedBytes {
public:
    explicit CGuardedBytes(const std::vector<uint8_t>& bytes)
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        const size_t page = si.dwPageSize;
        m_span = (bytes.size() + page - 1) / page * page + page;
        m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, m_span, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(m_base + m_span - page, page, PAGE_NOACCESS, &old);
        m_data = m_base + (m_span - page) - bytes.size();
        if (!bytes.empty())
            memcpy(m_data, bytes.data(), bytes.size());
        m_size = bytes.size();
    }
    ~CGuardedBytes() { VirtualFree(m_base, 0, MEM_RELEASE); }
    CGuardedBytes(const CGuardedBytes&) = delete;
    CGuardedBytes& operator=(const CGuardedBytes&) = delete;
    const uint8_t* Data() const { return m_data; }
    uint32_t Size() const { return static_cast<uint32_t>(m_size); }

private:
    uint8_t* m_base = nullptr;
    uint8_t* m_data = nullptr;
    size_t m_span = 0;
    size_t m_size = 0;
};
