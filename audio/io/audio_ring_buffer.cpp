/*
 * Keeps audio frames in circular storage addressed by absolute position, with one read index, one
 * write index and the position of the oldest frame as shared state. Writes and skips go through
 * Append, which asks GetWriteRegion for contiguous pieces; that call wraps or grows the storage.
 * Reads go through GetReadRegion, which turns a position into an index and moves neither index, so
 * space comes back only through DiscardTo or Reset. One frame of capacity stays unused, so equal
 * indices mean empty.
 */
#include "audio/io/audio_ring_buffer.h"

#include <cstring>
#include <new>

namespace {

// Movable, zero-filled storage of capacity frames, locked for its lifetime, with room to align.
bool AllocateStorage(uint32_t frameSize, uint32_t capacity, HGLOBAL* storage, uint8_t** data)
{
    // Computed in 64 bits so the product cannot wrap before the limit check. Aligning skips at
    // most 15 bytes, which the extra 16 cover.
    const uint64_t bytes = static_cast<uint64_t>(frameSize) * capacity + 16;
    if (bytes > 0x7FFFFFFF)
        return false;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
    if (!h)
        return false;
    void* p = GlobalLock(h);
    if (!p) {
        GlobalFree(h);
        return false;
    }
    *storage = h;
    *data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t(15));
    return true;
}

void FreeStorage(HGLOBAL storage)
{
    if (storage) {
        GlobalUnlock(storage);
        GlobalFree(storage);
    }
}

} // namespace

NKRESULT RingBuffer_Create(uint32_t frameSize, uint32_t capacity, IAudioRingBuffer** buffer)
{
    if (!buffer)
        return NK_E_POINTER;
    *buffer = nullptr;
    auto* b = new (std::nothrow) CAudioRingBuffer;
    if (!b)
        return NK_E_OUTOFMEMORY;
    b->SetGrowStep(1);
    const NKRESULT hr = b->Init(frameSize, capacity);
    if (NK_FAILED(hr)) {
        // Destroy is the way to delete here, since the destructor is not public.
        b->Destroy(1);
        return hr;
    }
    b->m_refs = 1;
    *buffer = b;
    return NK_S_OK;
}

CAudioRingBuffer::~CAudioRingBuffer()
{
    FreeStorage(m_storage);
}

void CAudioRingBuffer::Destroy(uint32_t flags)
{
    FreeStorage(m_storage);
    // Cleared so the destructor, which runs next when bit 0 is set, does not free the handle
    // twice. With the bit clear, the object remains and refuses writes until Init succeeds again.
    m_storage = nullptr;
    m_data = nullptr;
    m_capacity = m_read = m_write = 0;
    if (flags & 1)
        delete this;
}

NKRESULT CAudioRingBuffer::Init(uint32_t frameSize, uint32_t capacity)
{
    if (frameSize == 0)
        return NK_E_INVALIDARG;
    HGLOBAL storage = nullptr;
    uint8_t* data = nullptr;
    if (!AllocateStorage(frameSize, capacity, &storage, &data))
        return NK_E_OUTOFMEMORY;
    // The old storage goes only once the new one exists, so a failed Init leaves the buffer as it
    // was. The start position and grow mark are not reset here.
    FreeStorage(m_storage);
    m_storage = storage;
    m_data = data;
    m_frameSize = frameSize;
    m_capacity = capacity;
    m_read = m_write = 0;
    return NK_S_OK;
}

// With capacity 10, read 8 and write 3, the frames sit at 8, 9, 0, 1 and 2: 3 + 10 - 8 = 5.
uint32_t CAudioRingBuffer::GetCount() const
{
    return m_write >= m_read ? m_write - m_read : m_write + m_capacity - m_read;
}

void CAudioRingBuffer::Reset(int64_t pos)
{
    m_read = m_write = 0;
    m_start = pos;
    m_growMark = 0;
}

uint32_t CAudioRingBuffer::SetGrowStep(uint32_t frames)
{
    m_growStep = frames < 1 ? 1 : frames;
    return m_growStep;
}

void CAudioRingBuffer::DiscardTo(int64_t pos)
{
    if (pos <= m_start)
        return;
    if (pos - m_start >= GetCount()) {
        m_read = m_write = 0;
        m_start = pos;
        return;
    }
    const uint32_t distance = static_cast<uint32_t>(pos - m_start);
    uint32_t read = m_read + distance;
    if (read >= m_capacity)
        read -= m_capacity;
    m_read = read;
    m_start = pos;
}

// Unwraps the frames to index 0 of the new storage, so positions keep their meaning but addresses
// handed out earlier become invalid. The capacity must exceed the stored count, or the write index
// would fall outside the storage.
NKRESULT CAudioRingBuffer::Grow(uint32_t capacity)
{
    HGLOBAL storage = nullptr;
    uint8_t* data = nullptr;
    if (!AllocateStorage(m_frameSize, capacity, &storage, &data))
        return NK_E_OUTOFMEMORY;
    const uint32_t count = GetCount();
    if (m_write >= m_read) {
        std::memcpy(data, FrameAt(m_read), static_cast<size_t>(count) * m_frameSize);
    } else {
        const uint32_t first = m_capacity - m_read;
        std::memcpy(data, FrameAt(m_read), static_cast<size_t>(first) * m_frameSize);
        std::memcpy(data + static_cast<size_t>(first) * m_frameSize, m_data, static_cast<size_t>(m_write) * m_frameSize);
    }
    FreeStorage(m_storage);
    m_storage = storage;
    m_data = data;
    m_capacity = capacity;
    m_read = 0;
    m_write = count;
    return NK_S_OK;
}

// The region counts as stored on return, so the caller must fill it before anyone reads it.
// Growing doubles the need, then rounds up to the step: 100 stored plus 50 wanted with step 64
// gives 300, then 320.
NKRESULT CAudioRingBuffer::GetWriteRegion(uint32_t frames, void** address, uint32_t* given)
{
    *address = nullptr;
    *given = 0;
    if (!m_data)
        return NK_E_UNEXPECTED;
    const uint64_t needed = static_cast<uint64_t>(GetCount()) + frames;
    // Strictly less: filling the last frame would make the indices equal and the full buffer look
    // empty.
    if (needed < m_capacity) {
        *address = FrameAt(m_write);
        if (static_cast<uint64_t>(m_write) + frames >= m_capacity) {
            *given = m_capacity - m_write;
            m_write = 0;
        } else {
            *given = frames;
            m_write += frames;
        }
        return NK_S_OK;
    }
    uint64_t capacity = 2 * needed;
    capacity = (capacity + m_growStep - 1) / m_growStep * m_growStep;
    if (capacity > 0xFFFFFFFFull)
        return NK_E_OUTOFMEMORY;
    const NKRESULT hr = Grow(static_cast<uint32_t>(capacity));
    if (NK_FAILED(hr))
        return hr;
    m_growMark = GetEnd();
    *address = FrameAt(m_write);
    *given = frames;
    m_write += frames;
    return NK_S_OK;
}

NKRESULT CAudioRingBuffer::Reserve(uint32_t frames)
{
    if (!m_data)
        return NK_E_UNEXPECTED;
    // An append fills up to one frame short of the capacity.
    const uint64_t needed = static_cast<uint64_t>(GetCount()) + frames + 1;
    if (needed <= m_capacity)
        return NK_S_OK;
    // Rounds up without doubling: 100 stored plus 50 more needs 151, which step 64 makes 192.
    const uint64_t capacity = (needed + m_growStep - 1) / m_growStep * m_growStep;
    if (capacity > 0xFFFFFFFFull)
        return NK_E_OUTOFMEMORY;
    const NKRESULT hr = Grow(static_cast<uint32_t>(capacity));
    if (NK_SUCCEEDED(hr))
        m_growMark = GetEnd();
    return hr;
}

NKRESULT CAudioRingBuffer::SkipWrite(uint32_t frames)
{
    return Append(nullptr, frames);
}

NKRESULT CAudioRingBuffer::Write(const void* source, uint32_t frames)
{
    return source || frames == 0 ? Append(source, frames) : NK_E_POINTER;
}

// Takes at most two passes, the second after a wrap. Growth can happen only in the first, because
// the total needed stays the same, so a failure appends nothing.
NKRESULT CAudioRingBuffer::Append(const void* source, uint32_t frames)
{
    const auto* from = static_cast<const uint8_t*>(source);
    while (frames > 0) {
        void* at = nullptr;
        uint32_t given = 0;
        const NKRESULT hr = GetWriteRegion(frames, &at, &given);
        if (NK_FAILED(hr))
            return hr;
        if (from) {
            std::memcpy(at, from, static_cast<size_t>(given) * m_frameSize);
            from += static_cast<size_t>(given) * m_frameSize;
        }
        frames -= given;
    }
    return NK_S_OK;
}

NKRESULT CAudioRingBuffer::GetReadRegion(int64_t pos, void** address, uint32_t* frames)
{
    *address = nullptr;
    *frames = 0;
    if (!m_data || pos < m_start || pos > GetEnd())
        return NK_E_INVALIDARG;
    uint32_t index = m_read + static_cast<uint32_t>(pos - m_start);
    // With start 100, capacity 10, read 8 and write 3, position 101 gives index 9 and 1 frame;
    // position 103 gives 11, wrapped to 1, and 2 frames.
    if (m_write >= m_read) {
        *frames = m_write - index;
    } else if (index >= m_capacity) {
        index -= m_capacity;
        *frames = m_write - index;
    } else {
        *frames = m_capacity - index;
    }
    *address = FrameAt(index);
    return NK_S_OK;
}

NKRESULT CAudioRingBuffer::Read(void* destination, int64_t pos, uint32_t frames)
{
    auto* to = static_cast<uint8_t*>(destination);
    while (frames > 0) {
        void* at = nullptr;
        uint32_t given = 0;
        const NKRESULT hr = GetReadRegion(pos, &at, &given);
        // At the end position GetReadRegion succeeds with 0 frames, so without this test the loop
        // would never finish.
        if (NK_FAILED(hr) || given == 0) {
            // Past the end (or before the start): silence for the rest, and the caller learns it.
            std::memset(to, 0, static_cast<size_t>(frames) * m_frameSize);
            return NK_E_INVALIDARG;
        }
        const uint32_t n = given < frames ? given : frames;
        std::memcpy(to, at, static_cast<size_t>(n) * m_frameSize);
        to += static_cast<size_t>(n) * m_frameSize;
        pos += n;
        frames -= n;
    }
    return NK_S_OK;
}
