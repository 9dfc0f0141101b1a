// The engine's growable first-in, first-out store of audio frames. Every stored frame has an
// absolute position: the oldest is at the start position, writers append at the end position.
// Readers copy or address any stored range without consuming it; the owner discards what no reader
// needs. No lock of its own: its users serialise their access.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "result.h"

class IAudioRingBuffer {
public:
    // Frees the storage, and the object too when bit 0 of flags is set.
    virtual void Destroy(uint32_t flags) = 0;
    // Stores the frame size and capacity and allocates the storage (16-byte aligned).
    virtual NKRESULT Init(uint32_t frameSize, uint32_t capacity) = 0;
    // Drops the frames before pos; at or past the end the buffer empties and starts at pos.
    virtual void DiscardTo(int64_t pos) = 0;
    // Empties the buffer and starts it at pos.
    virtual void Reset(int64_t pos) = 0;
    // Growth rounds capacities up to a multiple of this (at least 1); answers the value set.
    virtual uint32_t SetGrowStep(uint32_t frames) = 0;
    virtual uint32_t GetCount() const = 0;
    virtual uint32_t GetCapacity() const = 0;
    virtual int64_t GetStart() const = 0;
    virtual int64_t GetEnd() const = 0;
    // The end position at the last growth.
    virtual int64_t GetGrowMark() const = 0;
    // The frame at pos in place and how many follow it contiguously in storage (0 at the end).
    virtual NKRESULT GetReadRegion(int64_t pos, void** address, uint32_t* frames) = 0;
    // Reserves up to frames at the end (fewer where the storage wraps) and appends them.
    virtual NKRESULT GetWriteRegion(uint32_t frames, void** address, uint32_t* given) = 0;
    // Appends frames without writing them.
    virtual NKRESULT SkipWrite(uint32_t frames) = 0;
    // Grows the storage once, so that frames more can be appended without growing on the way.
    virtual NKRESULT Reserve(uint32_t frames) = 0;
    virtual NKRESULT Write(const void* source, uint32_t frames) = 0;
    // Copies frames from pos. A range reaching past the end copies what is stored, leaves silence
    // (zero bytes) in the rest and fails with NK_E_INVALIDARG.
    virtual NKRESULT Read(void* destination, int64_t pos, uint32_t frames) = 0;

protected:
    virtual ~IAudioRingBuffer() = default;
};

// A new buffer, or null and the error.
NKRESULT RingBuffer_Create(uint32_t frameSize, uint32_t capacity, IAudioRingBuffer** buffer);

class CAudioRingBuffer final : public IAudioRingBuffer {
public:
    void Destroy(uint32_t flags) override;
    NKRESULT Init(uint32_t frameSize, uint32_t capacity) override;
    void DiscardTo(int64_t pos) override;
    void Reset(int64_t pos) override;
    uint32_t SetGrowStep(uint32_t frames) override;
    uint32_t GetCount() const override;
    uint32_t GetCapacity() const override { return m_capacity; }
    int64_t GetStart() const override { return m_start; }
    int64_t GetEnd() const override { return m_start + GetCount(); }
    int64_t GetGrowMark() const override { return m_growMark; }
    NKRESULT GetReadRegion(int64_t pos, void** address, uint32_t* frames) override;
    NKRESULT GetWriteRegion(uint32_t frames, void** address, uint32_t* given) override;
    NKRESULT SkipWrite(uint32_t frames) override;
    NKRESULT Reserve(uint32_t frames) override;
    NKRESULT Write(const void* source, uint32_t frames) override;
    NKRESULT Read(void* destination, int64_t pos, uint32_t frames) override;

private:
    friend NKRESULT RingBuffer_Create(uint32_t frameSize, uint32_t capacity, IAudioRingBuffer** buffer);

    ~CAudioRingBuffer() override;
    NKRESULT Grow(uint32_t capacity);
    // Appends frames, copied from source unless it is null.
    NKRESULT Append(const void* source, uint32_t frames);
    uint8_t* FrameAt(uint32_t index) const { return m_data + static_cast<size_t>(index) * m_frameSize; }

    LONG m_refs = 0;
    uint32_t m_frameSize = 0;
    uint32_t m_capacity = 0;
    HGLOBAL m_storage = nullptr;
    uint8_t* m_data = nullptr;
    uint32_t m_write = 0;
    uint32_t m_read = 0;
    int64_t m_start = 0;
    int64_t m_growMark = 0;
    uint32_t m_growStep = 1;
};
