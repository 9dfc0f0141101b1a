// A growable in-memory stream with the shape of IStream (undo images are built in one), and the
// block compressor that stores those images in fewer bytes when it can.
#pragma once

#include <windows.h>

#include "nkrefcount.h"
#include <objidl.h>
#include <stdint.h>

#include "result.h"

#define MEMSTREAM_GROWSTEP 32768u

// IStream and two operations of its own. The object frees itself when its count reaches 0.
class CMemStream : public IStream {
public:
    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // ISequentialStream
    HRESULT STDMETHODCALLTYPE Read(void* destination, ULONG bytes, ULONG* read) override;
    HRESULT STDMETHODCALLTYPE Write(const void* source, ULONG bytes, ULONG* written) override;
    // IStream
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER offset, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER bytes, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override;
    // Uses the caller's buffer (not owned, never grown); the position goes to 0.
    virtual HRESULT STDMETHODCALLTYPE AttachBuffer(void* buffer, uint32_t capacity, uint32_t used);
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(uint8_t** buffer, uint32_t* used);

    uint32_t Capacity() const { return m_capacity; }
    uint32_t Used() const { return m_used; }
    uint32_t Position() const { return m_position; }

private:
    friend CMemStream* MemStream_Construct();
    CMemStream() = default;
    ~CMemStream();
    // Grows an owned buffer to hold n bytes by the 32 KB rule; false when memory is short.
    bool Grow(uint32_t n);

    CNkRefCount m_refs;
    uint8_t* m_buffer = nullptr;
    uint32_t m_used = 0;
    uint32_t m_capacity = 0;
    uint32_t m_position = 0;
    bool m_external = false;
};

// A new empty stream (count 1), or null when memory is short.
CMemStream* MemStream_Construct();
// As MemStream_Construct, with the caller's buffer attached when used <= capacity.
CMemStream* MemStream_ConstructOnBuffer(void* buffer, uint32_t capacity, uint32_t used);

// ---- the block compressor ----

#define LZRW_BLOCKBYTES 16384u

// The output capacity Lzrw_Compress needs for n input bytes.
inline uint32_t Lzrw_CompressBound(uint32_t n)
{
    return n + 256;
}
// 0x80004005 when the compressed form would not be smaller than the input (the caller keeps it
// as it is); 0x80070057 for missing buffers or a capacity below the bound.
NKRESULT Lzrw_Compress(const void* input, uint32_t n, void* output, uint32_t capacity, uint32_t* size);
// 0x80004005 for bad data: a length past the input, output past the capacity, a copy reaching
// before its block's start, an unknown block form.
NKRESULT Lzrw_Decompress(const void* input, uint32_t size, void* output, uint32_t capacity, uint32_t* produced);
// One block of at most 16,384 bytes into out (room for n + 8 bytes); its stored length.
uint32_t Lzrw_CompressBlock(const uint8_t* input, uint32_t n, uint8_t* out);
// One block of length bytes, decoded after what is in output[0, at); *at moves past it.
NKRESULT Lzrw_DecompressBlock(const uint8_t* block, uint32_t length, uint8_t* output, uint32_t capacity, uint32_t* at);
