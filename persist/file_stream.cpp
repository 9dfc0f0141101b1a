// CFileHandleStream: an IStream over a Win32 file handle or a kernel buffered file, which can be
// fenced to one chunk.
#include "persist/persist.h"
#include "nkrefcount.h"
#include "persist/persist_internal.h"

#include "framework/mem.h"
#include "nkfile.h"

#include <new>
#include <string.h>

namespace {

const HRESULT kNoHandleRead = static_cast<HRESULT>(0x8003001E);   // STG_E_READFAULT
const HRESULT kNoHandleWrite = static_cast<HRESULT>(0x8003001D);  // STG_E_WRITEFAULT
const HRESULT kInvalidPointer = static_cast<HRESULT>(0x80030009); // STG_E_INVALIDPOINTER
const HRESULT kAccessDenied = static_cast<HRESULT>(0x80030005);   // STG_E_ACCESSDENIED
const HRESULT kInvalidFunction = static_cast<HRESULT>(0x80030001); // STG_E_INVALIDFUNCTION

// A window no larger than this is read at once when it is set, so that the object reader's
// many small reads cost one read of the file each window.
const uint64_t kCacheLimit = 256 * 1024;

// The handle may be a plain file handle or a buffered file (the kernel's file functions take both).
bool Tell(HANDLE h, uint64_t* pos)
{
    int64_t at = 0;
    if (NkFile_Tell(h, &at) < 0)
        return false;
    *pos = static_cast<uint64_t>(at);
    return true;
}

// Positions above INT64_MAX are refused before the cast, which would turn them negative.
bool SeekTo(HANDLE h, uint64_t pos)
{
    return pos <= static_cast<uint64_t>(INT64_MAX) && NkFile_Seek(h, static_cast<int64_t>(pos)) >= 0;
}

} // namespace

// Positions kept here are absolute file positions; Seek's arguments and result count from m_base
// while a window or floor is on. FileStream_SetWindowAt may fill the cache, and from then until a
// write or the window's end Read and Seek work on m_pos alone, while the handle rests at the
// window's last byte plus one. DropCache brings the two back in step before the handle is used
// directly. m_cached is set only while m_windowOn is.
struct CFileHandleStream final : public IStream {
    HANDLE m_file = nullptr;
    // The window's first byte, and also the lowest position a floor lets through.
    uint64_t m_base = 0;
    // Counts for a window only, not for a floor; Write enlarges it when it runs past the end.
    uint64_t m_length = 0;
    int m_windowOn = 0;
    int m_floorOn = 0;
    CNkRefCount m_refs;
    // Whether the last Release also frees the object's own memory.
    bool m_ownBlock = false;
    // The window's bytes while it is cached; m_pos is then the stream's file position.
    uint8_t* m_cache = nullptr;
    // The bytes m_cache can hold, which may be more than the present window's, as the buffer is
    // kept for later windows.
    uint64_t m_cacheCap = 0;
    bool m_cached = false;
    uint64_t m_pos = 0;

    // With restorePosition the handle moves from the window's end to m_pos, so that a plain read
    // or write goes on where the stream stood.
    void DropCache(bool restorePosition)
    {
        if (m_cached && restorePosition)
            SeekTo(m_file, m_pos);
        m_cached = false;
    }

    // Fills the cache with the window; the stream's position is position.
    void LoadCache(uint64_t position)
    {
        m_cached = false;
        // The window stays on, only uncached, and Read goes to the handle. No seek is made on this
        // way out, so position has to be where the handle already stands.
        if (m_length > kCacheLimit || !m_file || m_file == INVALID_HANDLE_VALUE)
            return;
        if (m_length > m_cacheCap) {
            // The old buffer is kept until the new one exists: a failed allocation costs only the
            // caching of this window.
            uint8_t* grown = static_cast<uint8_t*>(Mem_Alloc(static_cast<size_t>(m_length)));
            if (!grown)
                return;
            Mem_Free(m_cache);
            m_cache = grown;
            m_cacheCap = m_length;
        }
        uint32_t want = static_cast<uint32_t>(m_length);
        uint32_t got = 0;
        if (position == m_base || SeekTo(m_file, m_base))
            NkFile_Read(m_file, m_cache, want, &got);
        // A window that runs past the file's end is not cached: reads then fail as they would.
        if (got != want) {
            // Uncached reads start from wherever the handle stands, so the attempt must not leave
            // it moved.
            SeekTo(m_file, position);
            return;
        }
        // The file stands after the window; FileStream_SetWindow puts it back where the stream is.
        m_pos = position;
        m_cached = true;
    }

    // No interface is handed out, not even IUnknown; FileStream_FromIStream finds the class by
    // dynamic_cast instead.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG left = m_refs.Release();
        if (left == 0) {
            // Memory the caller passed to FileStream_Construct is torn down but stays the
            // caller's.
            bool own = m_ownBlock;
            FileStream_Destruct(this);
            if (own)
                Mem_Free(this);
        }
        return static_cast<ULONG>(left < 0 ? 0 : left);
    }

    // The count is cut at the window's end, and a short count gives S_FALSE. With a window of 100
    // bytes at 1000 and the stream at 1090, asking for 20 gives 10 bytes and S_FALSE. A failing
    // file read gives S_FALSE too, so *read is what tells how much arrived.
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG n, ULONG* read) override
    {
        if (read)
            *read = 0;
        if (!m_file || m_file == INVALID_HANDLE_VALUE)
            return kNoHandleRead;
        if (!buffer)
            return kInvalidPointer;
        if (m_cached) {
            if (m_pos < m_base || m_pos > m_base + m_length)
                return kAccessDenied;
            uint64_t left = m_base + m_length - m_pos;
            ULONG take = n < left ? n : static_cast<ULONG>(left);
            memcpy(buffer, m_cache + (m_pos - m_base), take);
            m_pos += take;
            if (read)
                *read = take;
            return take < n ? S_FALSE : S_OK;
        }
        ULONG want = n;
        if (m_windowOn) {
            uint64_t pos = 0;
            if (!Tell(m_file, &pos) || pos < m_base || pos > m_base + m_length)
                return kAccessDenied;
            uint64_t left = m_base + m_length - pos;
            if (want > left)
                want = static_cast<ULONG>(left);
        }
        uint32_t got = 0;
        // At the window's end want is 0 and the file is not asked; the result is then S_FALSE
        // unless n was 0 as well.
        NKRESULT hr = want ? NkFile_Read(m_file, buffer, want, &got) : NK_S_OK;
        if (read)
            *read = got;
        return (NK_FAILED(hr) || got < n) ? S_FALSE : S_OK;
    }

    // A write is not cut at the window's end but stretches the window: 20 bytes written at 1090
    // into a window of 100 at 1000 make m_length 110.
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG n, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (!m_file || m_file == INVALID_HANDLE_VALUE)
            return kNoHandleWrite;
        if (!buffer)
            return kInvalidPointer;
        // The handle has to stand where the stream does before it writes, and the cached bytes
        // would be stale afterwards. The cache stays off until the next FileStream_SetWindowAt.
        DropCache(true);
        uint64_t pos = 0;
        // The position serves the floor check and the window's growth, so an unfenced stream saves
        // the call.
        if (m_floorOn || m_windowOn) {
            if (!Tell(m_file, &pos))
                return kNoHandleWrite;
            if (m_floorOn && pos < m_base)
                return kAccessDenied;
        }
        if (n && NkFile_Write(m_file, buffer, n) < 0)
            return kNoHandleWrite;
        ULONG put = n;
        if (written)
            *written = put;
        if (m_windowOn && pos + put > m_base + m_length)
            m_length = pos + put - m_base;
        return S_OK;
    }

    // Under a fence, offsets from the start and the reported position count from m_base. With a
    // window of 100 bytes at 1000, setting 20 goes to file position 1020 and reports 20, while 0
    // from the end goes to 1100 and reports 100.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        if (!m_file || m_file == INVALID_HANDLE_VALUE)
            return kNoHandleRead;
        const bool fenced = m_windowOn || m_floorOn;
        int64_t target;
        uint64_t current = 0;
        // While cached the handle does not follow the stream, so only m_pos knows the current
        // position.
        if (m_cached)
            current = m_pos;
        else if (origin == STREAM_SEEK_CUR && !Tell(m_file, &current))
            return kInvalidFunction;
        switch (origin) {
        case STREAM_SEEK_SET:
            target = fenced ? static_cast<int64_t>(m_base) + move.QuadPart : move.QuadPart;
            break;
        case STREAM_SEEK_CUR:
            target = static_cast<int64_t>(current) + move.QuadPart;
            break;
        case STREAM_SEEK_END: {
            uint64_t end;
            // A floor alone has no end of its own, so the end is the file's.
            if (m_windowOn) {
                end = m_base + m_length;
            } else {
                int64_t size = 0;
                if (NkFile_GetSize(m_file, &size) < 0)
                    return kInvalidFunction;
                end = static_cast<uint64_t>(size);
            }
            target = static_cast<int64_t>(end) + move.QuadPart;
            break;
        }
        default: return kInvalidFunction;
        }
        if (target < 0 || (fenced && static_cast<uint64_t>(target) < m_base))
            return kInvalidFunction;
        // The end itself is allowed, and a read there gives 0 bytes; one byte further is refused.
        if (m_windowOn && static_cast<uint64_t>(target) > m_base + m_length)
            return kInvalidFunction;
        if (m_cached)
            m_pos = static_cast<uint64_t>(target);
        else if (!SeekTo(m_file, static_cast<uint64_t>(target)))
            return kInvalidFunction;
        if (newPosition)
            newPosition->QuadPart = fenced ? static_cast<uint64_t>(target) - m_base : static_cast<uint64_t>(target);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }

    // Copies through Read in pieces of 16 KB, so a window ends the copy as it ends a read. Both
    // totals are reported even when the target fails, and the bytes of the failed piece then count
    // as read. A target that takes less without failing does not stop the copy; only the written
    // total shows it.
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER n, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override
    {
        if (read)
            read->QuadPart = 0;
        if (written)
            written->QuadPart = 0;
        if (!target)
            return kInvalidPointer;
        if (n.QuadPart == 0x7FFFFFFFFFFFFFFFull)
            return E_UNEXPECTED;
        uint8_t buffer[16384];
        uint64_t left = n.QuadPart, inTotal = 0, outTotal = 0;
        HRESULT hr = S_OK;
        while (left) {
            ULONG want = left < sizeof(buffer) ? static_cast<ULONG>(left) : static_cast<ULONG>(sizeof(buffer));
            ULONG got = 0;
            Read(buffer, want, &got);
            inTotal += got;
            if (!got)
                break;
            ULONG put = 0;
            hr = target->Write(buffer, got, &put);
            outTotal += put;
            if (FAILED(hr))
                break;
            left -= got;
            // A short read means the source has ended, which is no error here.
            if (got < want)
                break;
        }
        if (read)
            read->QuadPart = inTotal;
        if (written)
            written->QuadPart = outTotal;
        return FAILED(hr) ? hr : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
};

// The room a caller needs when it gives FileStream_Construct its own memory.
size_t FileStream_Size()
{
    return sizeof(CFileHandleStream);
}

CFileHandleStream* FileStream_Construct(void* memory)
{
    bool own = memory == nullptr;
    if (own)
        memory = Mem_Alloc(sizeof(CFileHandleStream));
    if (!memory)
        return nullptr;
    CFileHandleStream* s = new (memory) CFileHandleStream();
    s->m_ownBlock = own;
    return s;
}

NKRESULT FileStream_SetHandle(CFileHandleStream* s, HANDLE file)
{
    if (!s)
        return NK_E_POINTER;
    if (!file || file == INVALID_HANDLE_VALUE)
        return NK_E_INVALIDARG;
    // Done while m_file is still the old handle, which is so left where the stream stood. The
    // window and floor settings carry over to the new file.
    s->DropCache(true);
    s->m_file = file;
    return NK_S_OK;
}

// A window cannot be set over a window, nor a floor over a floor: the first has to be switched off
// before. Setting either one without the other switches the other off. With both off, the old
// m_base stays but no longer counts.
NKRESULT FileStream_SetWindow(CFileHandleStream* s, int windowOn, int floorOn, uint64_t base, uint64_t length)
{
    if (!s)
        return NK_E_POINTER;
    if ((windowOn && s->m_windowOn) || (floorOn && s->m_floorOn))
        return NK_E_INVALIDARG;
    // Ending a window this way puts the handle back at the stream's position.
    if (!windowOn)
        s->DropCache(true);
    if (windowOn) {
        s->m_base = base;
        s->m_length = length;
    } else if (floorOn) {
        s->m_base = base;
    }
    s->m_windowOn = windowOn ? 1 : 0;
    s->m_floorOn = floorOn ? 1 : 0;
    return NK_S_OK;
}

// A position of ~0 means that the file is asked for it; a caller that knows it saves that call.
// When the file cannot tell, the window is on all the same, uncached, and the result is still
// success.
NKRESULT FileStream_SetWindowAt(CFileHandleStream* s, uint64_t base, uint64_t length, uint64_t position)
{
    NKRESULT hr = FileStream_SetWindow(s, 1, 0, base, length);
    if (NK_SUCCEEDED(hr) && position == ~0ull && !Tell(s->m_file, &position))
        return hr;
    if (NK_SUCCEEDED(hr))
        s->LoadCache(position);
    return hr;
}

// Unlike FileStream_SetWindow with both flags off, this does not put the handle back: after a
// cached window it stands at the window's end, so the caller seeks before it reads on.
void FileStream_EndWindow(CFileHandleStream* s)
{
    if (!s)
        return;
    s->m_cached = false;
    s->m_windowOn = 0;
}

HANDLE FileStream_GetHandle(CFileHandleStream* s)
{
    return s ? s->m_file : nullptr;
}

CFileHandleStream* FileStream_FromIStream(IStream* stream)
{
    return stream ? dynamic_cast<CFileHandleStream*>(stream) : nullptr;
}

// Frees the cache, since Release runs no C++ destructor. The file handle is forgotten, not closed.
void FileStream_Destruct(CFileHandleStream* s)
{
    if (!s)
        return;
    s->m_cached = false;
    Mem_Free(s->m_cache);
    s->m_cache = nullptr;
    s->m_cacheCap = 0;
    s->m_file = nullptr;
}

IStream* FileStream_AsIStream(CFileHandleStream* s)
{
    return s;
}
