// In-memory IStreams: a growable one that chunk bodies are made in, and a reader over bytes.
#include "persist/persist_internal.h"
#include "nkrefcount.h"

#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

// One class serves both uses, told apart by m_readOnly. A reader borrows the caller's bytes, which
// must outlive it; a writer owns a buffer from realloc and frees it.
class CByteStream final : public IStream {
public:
    CByteStream(const uint8_t* data, uint32_t size) : m_readOnly(data != nullptr)
    {
        // The const_cast is sound because Write refuses a reader before touching the buffer.
        m_data = const_cast<uint8_t*>(data);
        m_size = data ? size : 0;
    }
    ~CByteStream()
    {
        if (!m_readOnly)
            free(m_data);
    }

    // The pointer holds only until the next Write, which may move the buffer, or until the stream
    // is destroyed. It is null for a writer that has never been written to.
    const uint8_t* Data(uint32_t* size) const
    {
        if (size)
            *size = static_cast<uint32_t>(m_size);
        return m_data;
    }
    // The buffer and m_cap are kept, so the next body written reuses the memory.
    void Reset()
    {
        m_size = 0;
        m_pos = 0;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IStream) ||
            IsEqualIID(iid, IID_ISequentialStream)) {
            *out = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the object may be gone by the return.
        LONG left = m_refs.Release();
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG n, ULONG* read) override
    {
        if (read)
            *read = 0;
        if (!buffer)
            return STG_E_INVALIDPOINTER;
        // A writer's position can lie past its end after a Seek; the test keeps the subtraction
        // from wrapping. With 10 bytes, position 8 and a request for 4, 2 bytes are copied and
        // S_FALSE is returned.
        uint64_t left = m_pos < m_size ? m_size - m_pos : 0;
        ULONG take = n < left ? n : static_cast<ULONG>(left);
        if (take)
            memcpy(buffer, m_data + m_pos, take);
        m_pos += take;
        if (read)
            *read = take;
        return take < n ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG n, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (m_readOnly)
            return STG_E_ACCESSDENIED;
        if (!buffer)
            return STG_E_INVALIDPOINTER;
        // The sum is made in 64 bits so that it cannot wrap. The limit keeps the size within the
        // 32 bits that Data reports.
        uint64_t end = m_pos + n;
        if (end > 0x7FFFFFFF)
            return STG_E_MEDIUMFULL;
        if (end > m_cap) {
            // The capacity doubles from 256, so repeated small writes seldom reallocate: an end of
            // 1000 gives 256, 512, 1024.
            uint64_t cap = m_cap ? m_cap : 256;
            while (cap < end)
                cap *= 2;
            // The result goes into a separate variable, because a failed realloc leaves the old
            // block valid and still owned by m_data.
            uint8_t* grown = static_cast<uint8_t*>(realloc(m_data, static_cast<size_t>(cap)));
            if (!grown)
                return E_OUTOFMEMORY;
            m_data = grown;
            m_cap = cap;
        }
        // Fills a gap left by seeking past the end: with size 10 and position 20, bytes 10 to 19
        // become zero. This must follow the growth, which makes room for them.
        if (m_pos > m_size)
            memset(m_data + m_size, 0, static_cast<size_t>(m_pos - m_size));
        memcpy(m_data + m_pos, buffer, n);
        m_pos = end;
        if (m_pos > m_size)
            m_size = m_pos;
        if (written)
            *written = n;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        // An unknown origin gives -1, which the next test turns into an error.
        int64_t base = origin == STREAM_SEEK_SET   ? 0
                       : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(m_pos)
                       : origin == STREAM_SEEK_END ? static_cast<int64_t>(m_size)
                                                   : -1;
        if (base < 0)
            return STG_E_INVALIDFUNCTION;
        int64_t target = base + move.QuadPart;
        // A reader cannot be moved past its end; a writer may (the gap is zero-filled on writing).
        if (target < 0 || (m_readOnly && static_cast<uint64_t>(target) > m_size) || target > 0x7FFFFFFF)
            return STG_E_INVALIDFUNCTION;
        m_pos = static_cast<uint64_t>(target);
        if (newPosition)
            newPosition->QuadPart = m_pos;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    // There is nothing to flush in memory, so committing succeeds.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        // Clearing the record also leaves the name pointer null, so the caller has no name to
        // free.
        memset(stat, 0, sizeof(*stat));
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = m_size;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

private:
    CNkRefCount m_refs;
    bool m_readOnly;
    uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    uint64_t m_cap = 0;
    uint64_t m_pos = 0;
};

} // namespace

IStream* ByteStream_Create()
{
    return new (std::nothrow) CByteStream(nullptr, 0);
}

IStream* ByteStream_CreateReader(const void* data, uint32_t size)
{
    // The constructor takes a null pointer to mean a writer, so a reader over no data points to
    // this byte, with size 0.
    static const uint8_t empty = 0;
    return new (std::nothrow) CByteStream(data ? static_cast<const uint8_t*>(data) : &empty, data ? size : 0);
}

const uint8_t* ByteStream_Data(IStream* stream, uint32_t* size)
{
    // The cast is unchecked: the stream must come from ByteStream_Create or
    // ByteStream_CreateReader.
    return static_cast<CByteStream*>(stream)->Data(size);
}

void ByteStream_Reset(IStream* stream)
{
    static_cast<CByteStream*>(stream)->Reset();
}
