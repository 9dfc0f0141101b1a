// The undo images' memory stream: a global-memory buffer that grows in 32 KB steps.
#include "persist/mem_stream.h"

#include <new>
#include <string.h>

// Keeps bytes in one block of global memory behind the IStream calls, with a single position
// shared by reads, writes and seeks. An owned block is enlarged through Grow when a write, seek or
// size change reaches past its capacity; a caller's block attached by AttachBuffer keeps its size
// and stays the caller's. The position never passes the capacity, but it may pass the used size,
// and reads fail there until a seek or write mends it.
#define STG_E_INVALIDPOINTER_ ((HRESULT)0x80030009)
#define STG_E_INVALIDFUNCTION_ ((HRESULT)0x80030001)
#define STG_E_MEDIUMFULL_ ((HRESULT)0x80030070)

namespace {

// Goes to the next step even from an exact multiple: 0 gives 32768, 32767 gives 32768, 32768 gives
// 65536.
uint32_t GrownSize(uint32_t n)
{
    return (n / MEMSTREAM_GROWSTEP + 1) * MEMSTREAM_GROWSTEP;
}

} // namespace

CMemStream* MemStream_Construct()
{
    void* memory = GlobalAlloc(GMEM_FIXED, sizeof(CMemStream));
    if (!memory)
        return nullptr;
    // Placement new on a GlobalAlloc block, so Release has to pair it with a destructor call and
    // GlobalFree, not delete.
    return new (memory) CMemStream();
}

CMemStream* MemStream_ConstructOnBuffer(void* buffer, uint32_t capacity, uint32_t used)
{
    CMemStream* s = MemStream_Construct();
    // With used above capacity nothing is attached: the caller gets an empty stream that allocates
    // its own memory.
    if (s && used <= capacity)
        s->AttachBuffer(buffer, capacity, used);
    return s;
}

CMemStream::~CMemStream()
{
    if (m_buffer && !m_external)
        GlobalFree(m_buffer);
}

bool CMemStream::Grow(uint32_t n)
{
    // Keeps the rounding up in GrownSize within 32 bits.
    if (n > 0xFFFFFFFFu - MEMSTREAM_GROWSTEP)
        return false;
    uint32_t size = GrownSize(n);
    // For a fixed block GMEM_MOVEABLE lets the reallocation move it, so pointers from GetBuffer
    // may go stale here. On failure the old block and capacity stay valid.
    void* grown = m_buffer ? GlobalReAlloc(m_buffer, size, GMEM_MOVEABLE) : GlobalAlloc(GMEM_FIXED, size);
    if (!grown)
        return false;
    m_buffer = static_cast<uint8_t*>(grown);
    // Bytes a seek skipped read back as zeros.
    memset(m_buffer + m_capacity, 0, size - m_capacity);
    m_capacity = size;
    return true;
}

HRESULT CMemStream::QueryInterface(REFIID, void** out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

ULONG CMemStream::AddRef()
{
    return static_cast<ULONG>(m_refs.AddRef());
}

ULONG CMemStream::Release()
{
    LONG n = m_refs.Release();
    if (n == 0) {
        this->~CMemStream();
        GlobalFree(this);
    }
    return static_cast<ULONG>(n);
}

HRESULT CMemStream::Read(void* destination, ULONG bytes, ULONG* read)
{
    if (read)
        *read = 0;
    if (!destination)
        return STG_E_INVALIDPOINTER_;
    if (m_position > m_used)
        return E_FAIL;
    uint32_t take = m_used - m_position < bytes ? m_used - m_position : bytes;
    if (take)
        memcpy(destination, m_buffer + m_position, take);
    m_position += take;
    if (read)
        *read = take;
    // A short read succeeds with the smaller count; only a read that gets nothing though bytes
    // were asked for fails.
    return bytes > 0 && take == 0 ? E_FAIL : S_OK;
}

HRESULT CMemStream::Write(const void* source, ULONG bytes, ULONG* written)
{
    if (written)
        *written = 0;
    if (!source)
        return STG_E_INVALIDPOINTER_;
    if (!m_buffer) {
        if (m_external || !Grow(bytes))
            return E_OUTOFMEMORY;
        m_used = 0;
        m_position = 0;
    } else if (!m_external && m_capacity - m_position < bytes && m_position <= 0xFFFFFFFFu - bytes) {
        Grow(m_position + bytes);  // on failure the write is cut to what fits
    }
    uint32_t room = m_capacity > m_position ? m_capacity - m_position : 0;
    uint32_t put = room < bytes ? room : bytes;
    if (put)
        memcpy(m_buffer + m_position, source, put);
    m_position += put;
    // Overwriting in the middle leaves the used size alone; writing after a seek past the end
    // takes the skipped gap into it.
    if (m_used < m_position)
        m_used = m_position;
    if (written)
        *written = put;
    return bytes > 0 && put == 0 ? E_FAIL : S_OK;
}

HRESULT CMemStream::Seek(LARGE_INTEGER offset, DWORD origin, ULARGE_INTEGER* position)
{
    int64_t base;
    switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = m_position; break;
    case STREAM_SEEK_END: base = m_used; break;
    default: return STG_E_INVALIDFUNCTION_;
    }
    // Only the low half of the offset counts, as a signed number: 0xFFFFFFFC from the end of 100
    // used bytes gives 96.
    int64_t to = base + static_cast<int32_t>(offset.LowPart);
    if (to < 0 || to > 0xFFFFFFFFll)
        return STG_E_INVALIDFUNCTION_;
    uint32_t at = static_cast<uint32_t>(to);
    if (at > m_capacity) {
        if (m_external)
            return STG_E_INVALIDFUNCTION_;
        bool had = m_buffer != nullptr;
        if (!Grow(at))
            return E_OUTOFMEMORY;
        if (!had)
            m_used = 0;
    }
    m_position = at;
    if (position)
        position->QuadPart = at;
    return S_OK;
}

HRESULT CMemStream::SetSize(ULARGE_INTEGER size)
{
    uint32_t n = size.LowPart;
    if (n > m_capacity) {
        if (m_external)
            return STG_E_MEDIUMFULL_;
        bool had = m_buffer != nullptr;
        if (!Grow(n))
            return STG_E_MEDIUMFULL_;
        if (!had)
            m_position = 0;
    }
    // The position stays put when the size shrinks below it, so Read and CopyTo then fail until it
    // is moved back.
    m_used = n;
    return S_OK;
}

HRESULT CMemStream::CopyTo(IStream* target, ULARGE_INTEGER bytes, ULARGE_INTEGER* read, ULARGE_INTEGER* written)
{
    if (read)
        read->QuadPart = 0;
    if (written)
        written->QuadPart = 0;
    if (bytes.QuadPart == 0x7FFFFFFFFFFFFFFFull)
        return E_UNEXPECTED;
    if (!target)
        return STG_E_INVALIDPOINTER_;
    if (m_position > m_used)
        return E_FAIL;
    // Straight from the buffer: the same as reading n bytes and writing them.
    uint64_t left = m_used - m_position;
    uint32_t take = static_cast<uint32_t>(bytes.QuadPart < left ? bytes.QuadPart : left);
    ULONG put = 0;
    HRESULT hr = take ? target->Write(m_buffer + m_position, take, &put) : S_OK;
    // Advances by what was offered to the target; written reports what the target says it took.
    m_position += take;
    if (read)
        read->QuadPart = take;
    if (written)
        written->QuadPart = put;
    if (bytes.QuadPart > 0 && take == 0)
        return E_FAIL;
    return hr;
}

HRESULT CMemStream::Commit(DWORD) { return E_NOTIMPL; }
HRESULT CMemStream::Revert() { return E_NOTIMPL; }
HRESULT CMemStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT CMemStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT CMemStream::Stat(STATSTG*, DWORD) { return E_NOTIMPL; }
HRESULT CMemStream::Clone(IStream** clone)
{
    if (clone)
        *clone = nullptr;
    return E_NOTIMPL;
}

HRESULT CMemStream::AttachBuffer(void* buffer, uint32_t capacity, uint32_t used)
{
    // Refused once a buffer exists, since replacing an owned one would lose it.
    if (m_buffer)
        return E_FAIL;
    if (capacity < used)
        return E_INVALIDARG;
    m_buffer = static_cast<uint8_t*>(buffer);
    m_capacity = capacity;
    m_used = used;
    m_position = 0;
    m_external = true;
    return S_OK;
}

// Lends the pointer without copying; it lasts until the stream grows or is freed, and is null
// before any buffer exists.
HRESULT CMemStream::GetBuffer(uint8_t** buffer, uint32_t* used)
{
    if (buffer)
        *buffer = m_buffer;
    if (used)
        *used = m_used;
    return S_OK;
}
