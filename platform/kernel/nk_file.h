// The buffered file behind the NkFile_ pseudo-handles, for the kernel's own file code (the chunk
// functions call it directly rather than through the exported functions).
#pragma once
#include "nkfile.h"
#include "result.h"

class CNkFile {
public:
    // Pseudo-handles: tag bits, a generation and a slot; the low two bits are never those of a
    // system handle, and the value lies far above any handle the system gives out.
    static constexpr uintptr_t kTagMask = 0xFFFF0003u;
    static constexpr uintptr_t kTag = 0x4E400002u;
    static constexpr int kSlots = 64;

    static bool LooksBuffered(HANDLE h) { return (reinterpret_cast<uintptr_t>(h) & kTagMask) == kTag; }
    // The buffered file of a pseudo-handle; null for a plain handle or a stale pseudo-handle.
    static CNkFile* Find(HANDLE h)
    {
        uintptr_t v = reinterpret_cast<uintptr_t>(h);
        if ((v & kTagMask) != kTag)
            return nullptr;
        CNkFile* f = s_files[(v >> 2) & (kSlots - 1)];
        return f && f->m_self == v ? f : nullptr;
    }

    static HANDLE Attach(HANDLE raw, uint32_t bufferBytes);
    static HANDLE CreateMemory(uint32_t reserveBytes);
    // A memory file's bytes (null for a buffered file).
    const uint8_t* Memory(uint32_t* size) const
    {
        if (size)
            *size = m_memory ? m_valid : 0;
        return m_memory ? m_buffer : nullptr;
    }
    NKRESULT Detach();

    NKRESULT Read(void* data, uint32_t bytes, uint32_t* read);
    NKRESULT Write(const void* data, uint32_t bytes);
    NKRESULT Seek(int64_t position)
    {
        if (position < 0)
            return NK_E_INVALIDARG;
        m_pos = position;
        return NK_S_OK;
    }
    int64_t Tell() const { return m_pos; }
    NKRESULT GetSize(int64_t* size);
    NKRESULT Flush();
    HANDLE Handle() const { return m_raw; }

private:
    CNkFile() = default;
    ~CNkFile();
    bool Dirty() const { return m_dirtyHi > m_dirtyLo; }
    void Drop()
    {
        m_valid = 0;
        m_dirtyLo = m_dirtyHi = 0;
    }
    bool MoveHandle(int64_t at);
    NKRESULT WriteThrough(int64_t at, const uint8_t* data, uint32_t bytes);
    NKRESULT ReadThrough(int64_t at, uint8_t* data, uint32_t bytes, uint32_t* read);
    HANDLE Publish();
    NKRESULT MemoryWrite(const void* data, uint32_t bytes);
    NKRESULT MemoryRead(void* data, uint32_t bytes, uint32_t* read);

    static CNkFile* s_files[kSlots];   // under g_SlotLock

    uintptr_t m_self = 0;       // the pseudo-handle's value
    HANDLE m_raw = nullptr;
    uint8_t* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    int64_t m_bufferPos = 0;    // file position of the buffer's first byte
    uint32_t m_valid = 0;       // bytes of the buffer that hold the file's content
    uint32_t m_dirtyLo = 0;     // the range of the buffer the file does not have yet
    uint32_t m_dirtyHi = 0;
    uint32_t m_readAhead = 0;   // bytes the last refill asked for
    int64_t m_pos = 0;
    NKRESULT m_error = NK_S_OK; // the first write failure, kept
    bool m_memory = false;      // no file below: the buffer is the whole file and grows
};
