// Buffered files: a read-ahead and write-behind buffer over a file handle, named by pseudo-handles.
#include "nk_file.h"

#include <cstring>
#include <new>
#include <vector>

CNkFile* CNkFile::s_files[CNkFile::kSlots];

namespace {

// A write outside the buffer up to this size goes to the file at once (a size patched far
// back), so the buffer keeps what it gathered.
constexpr uint32_t kPatchBytes = 64;
constexpr uint32_t kMaxBuffer = 64u * 1024u * 1024u;
// The first read after a jump.
constexpr uint32_t kFirstRead = 64u * 1024u;

SRWLOCK g_SlotLock = SRWLOCK_INIT;
uint8_t g_Generation[CNkFile::kSlots];

bool PlainHandle(HANDLE h) { return h && h != INVALID_HANDLE_VALUE && !CNkFile::LooksBuffered(h); }

}  // namespace

HANDLE CNkFile::Attach(HANDLE raw, uint32_t bufferBytes)
{
    if (!PlainHandle(raw) || GetFileType(raw) != FILE_TYPE_DISK)
        return nullptr;
    if (bufferBytes == 0)
        bufferBytes = NKFILE_DEFAULTBUFFER;
    if (bufferBytes < NKFILE_MINBUFFER)
        bufferBytes = NKFILE_MINBUFFER;
    if (bufferBytes > kMaxBuffer)
        return nullptr;
    LARGE_INTEGER zero{}, here{};
    if (!SetFilePointerEx(raw, zero, &here, FILE_CURRENT))
        return nullptr;
    CNkFile* f = new (std::nothrow) CNkFile();
    if (!f)
        return nullptr;
    f->m_buffer = new (std::nothrow) uint8_t[bufferBytes];
    if (!f->m_buffer) {
        delete f;
        return nullptr;
    }
    f->m_raw = raw;
    f->m_capacity = bufferBytes;
    f->m_pos = here.QuadPart;
    f->m_bufferPos = here.QuadPart;
    f->m_readAhead = kFirstRead / 2;
    return f->Publish();
}

// Gives the file a slot and its pseudo-handle; frees it when every slot is taken.
HANDLE CNkFile::Publish()
{
    AcquireSRWLockExclusive(&g_SlotLock);
    int slot = -1;
    for (int i = 0; i < kSlots && slot < 0; ++i)
        if (!s_files[i])
            slot = i;
    if (slot >= 0) {
        uint8_t generation = ++g_Generation[slot];
        m_self = kTag | (static_cast<uintptr_t>(generation) << 8) | (static_cast<uintptr_t>(slot) << 2);
        s_files[slot] = this;
    }
    ReleaseSRWLockExclusive(&g_SlotLock);
    if (slot < 0) {
        delete this;
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(m_self);
}

HANDLE CNkFile::CreateMemory(uint32_t reserveBytes)
{
    if (reserveBytes > kMaxBuffer)
        return nullptr;
    if (reserveBytes < NKFILE_MINBUFFER)
        reserveBytes = NKFILE_MINBUFFER;
    CNkFile* f = new (std::nothrow) CNkFile();
    if (!f)
        return nullptr;
    f->m_buffer = new (std::nothrow) uint8_t[reserveBytes];
    if (!f->m_buffer) {
        delete f;
        return nullptr;
    }
    f->m_capacity = reserveBytes;
    f->m_memory = true;
    return f->Publish();
}

NKRESULT CNkFile::MemoryWrite(const void* data, uint32_t bytes)
{
    if (m_pos > static_cast<int64_t>(kMaxBuffer) - bytes)
        return NK_E_WRITEFAILED;
    uint32_t end = static_cast<uint32_t>(m_pos) + bytes;
    if (end > m_capacity) {
        uint32_t grown = m_capacity;
        while (grown < end)
            grown = grown > kMaxBuffer / 2 ? kMaxBuffer : grown * 2;
        uint8_t* buffer = new (std::nothrow) uint8_t[grown];
        if (!buffer)
            return NK_E_WRITEFAILED;
        std::memcpy(buffer, m_buffer, m_valid);
        delete[] m_buffer;
        m_buffer = buffer;
        m_capacity = grown;
    }
    uint32_t at = static_cast<uint32_t>(m_pos);
    if (at > m_valid)
        std::memset(m_buffer + m_valid, 0, at - m_valid);  // a gap a seek left reads as zeros
    if (bytes)
        std::memcpy(m_buffer + at, data, bytes);
    if (end > m_valid)
        m_valid = end;
    m_pos = end;
    return NK_S_OK;
}

NKRESULT CNkFile::MemoryRead(void* data, uint32_t bytes, uint32_t* read)
{
    uint32_t take = 0;
    if (m_pos < m_valid) {
        uint32_t left = m_valid - static_cast<uint32_t>(m_pos);
        take = left < bytes ? left : bytes;
        std::memcpy(data, m_buffer + m_pos, take);
        m_pos += take;
    }
    if (read)
        *read = take;
    return NK_S_OK;
}

CNkFile::~CNkFile()
{
    delete[] m_buffer;
}

NKRESULT CNkFile::Detach()
{
    NKRESULT hr = Flush();
    // The handle goes on from where the buffered file stood.
    if (!m_memory)
        MoveHandle(m_pos);
    AcquireSRWLockExclusive(&g_SlotLock);
    s_files[(m_self >> 2) & (kSlots - 1)] = nullptr;
    ReleaseSRWLockExclusive(&g_SlotLock);
    delete this;
    return hr;
}

NKRESULT CNkFile::Flush()
{
    if (m_memory)
        return NK_S_OK;
    if (m_error < 0)
        return m_error;
    if (!Dirty())
        return NK_S_OK;
    NKRESULT hr = WriteThrough(m_bufferPos + m_dirtyLo, m_buffer + m_dirtyLo, m_dirtyHi - m_dirtyLo);
    m_dirtyLo = m_dirtyHi = 0;
    // What the buffer held is not in the file; nothing may read it back from here as if it were.
    if (hr < 0)
        Drop();
    return hr;
}

// Every system read and write first puts the handle at its spot (a call of about a microsecond
// against a buffer's worth of data), so that nothing relies on where the handle was left.
// Positioned calls with an OVERLAPPED record would save the move but cost far more under Wine.
bool CNkFile::MoveHandle(int64_t at)
{
    LARGE_INTEGER to{};
    to.QuadPart = at;
    return SetFilePointerEx(m_raw, to, nullptr, FILE_BEGIN) != 0;
}

NKRESULT CNkFile::WriteThrough(int64_t at, const uint8_t* data, uint32_t bytes)
{
    DWORD put = 0;
    if (!MoveHandle(at) || !WriteFile(m_raw, data, bytes, &put, nullptr) || put != bytes)
        m_error = NK_E_WRITEFAILED;
    return m_error;
}

NKRESULT CNkFile::ReadThrough(int64_t at, uint8_t* data, uint32_t bytes, uint32_t* read)
{
    *read = 0;
    if (!MoveHandle(at))
        return NK_E_BADDATA;
    while (*read < bytes) {
        DWORD got = 0;
        if (!ReadFile(m_raw, data + *read, bytes - *read, &got, nullptr))
            return NK_E_BADDATA;
        if (got == 0)
            break;
        *read += got;
    }
    return NK_S_OK;
}

NKRESULT CNkFile::Write(const void* data, uint32_t bytes)
{
    if (m_error < 0)
        return m_error;
    if (bytes && !data)
        return NK_E_INVALIDARG;
    if (m_pos > INT64_MAX - bytes)
        return NK_E_INVALIDARG;
    if (m_memory)
        return MemoryWrite(data, bytes);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // A piece of the buffer's size or more goes to the file at once, after what the buffer
    // gathered: passing it through the buffer would only copy it.
    if (bytes >= m_capacity) {
        NKRESULT hr = Flush();
        if (hr < 0)
            return hr;
        if (m_pos < m_bufferPos + m_valid && m_pos + bytes > m_bufferPos)
            Drop();  // the buffer would hold old bytes
        hr = WriteThrough(m_pos, p, bytes);
        if (hr >= 0)
            m_pos += bytes;
        return hr;
    }
    while (bytes) {
        // Inside the buffer, or right after what it holds while there is room.
        if (m_pos >= m_bufferPos && m_pos - m_bufferPos <= m_valid && m_pos - m_bufferPos < m_capacity) {
            uint32_t offset = static_cast<uint32_t>(m_pos - m_bufferPos);
            uint32_t take = m_capacity - offset < bytes ? m_capacity - offset : bytes;
            std::memcpy(m_buffer + offset, p, take);
            if (!Dirty()) {
                m_dirtyLo = offset;
                m_dirtyHi = offset + take;
            } else {
                if (offset < m_dirtyLo)
                    m_dirtyLo = offset;
                if (offset + take > m_dirtyHi)
                    m_dirtyHi = offset + take;
            }
            if (offset + take > m_valid)
                m_valid = offset + take;
            m_pos += take;
            p += take;
            bytes -= take;
            continue;
        }
        // Behind the buffer and clear of it: a size patched far back goes to the file at once.
        const bool behind = m_pos + bytes <= m_bufferPos;
        if (Dirty() && behind && bytes <= kPatchBytes) {
            NKRESULT hr = WriteThrough(m_pos, p, bytes);
            if (hr >= 0)
                m_pos += bytes;
            return hr;
        }
        NKRESULT hr = Flush();
        if (hr < 0)
            return hr;
        // The buffer starts over here.
        m_bufferPos = m_pos;
        m_valid = 0;
    }
    return NK_S_OK;
}

NKRESULT CNkFile::Read(void* data, uint32_t bytes, uint32_t* read)
{
    uint32_t total = 0;
    NKRESULT hr = NK_S_OK;
    uint8_t* p = static_cast<uint8_t*>(data);
    if (bytes && !data)
        hr = NK_E_INVALIDARG;
    if (hr >= 0 && m_memory)
        return MemoryRead(data, bytes, read);
    while (hr >= 0 && bytes) {
        if (m_pos >= m_bufferPos && m_pos < m_bufferPos + m_valid) {
            uint32_t offset = static_cast<uint32_t>(m_pos - m_bufferPos);
            uint32_t take = m_valid - offset < bytes ? m_valid - offset : bytes;
            std::memcpy(p, m_buffer + offset, take);
            m_pos += take;
            p += take;
            bytes -= take;
            total += take;
            continue;
        }
        // The file must hold what the buffer gathered before it is read again. A failure here is
        // kept for the writer; the read goes on from the file.
        Flush();
        uint32_t got = 0;
        if (bytes >= m_capacity) {
            hr = ReadThrough(m_pos, p, bytes, &got);
            m_pos += got;
            total += got;
            break;
        }
        // Reading on from the buffer's end reads ever more ahead; a jump elsewhere starts small,
        // so that probing headers across a file does not read it all.
        const bool onward = m_pos == m_bufferPos + m_valid;
        uint32_t ahead = onward ? m_readAhead * 2 : kFirstRead;
        if (ahead > m_capacity || ahead == 0)
            ahead = m_capacity;
        m_readAhead = ahead < bytes ? bytes : ahead;
        hr = ReadThrough(m_pos, m_buffer, m_readAhead, &got);
        m_bufferPos = m_pos;
        m_valid = hr >= 0 ? got : 0;
        if (m_valid == 0)
            break;  // the end of the file
    }
    if (read)
        *read = total;
    return hr;
}

NKRESULT CNkFile::GetSize(int64_t* size)
{
    if (m_memory) {
        *size = m_valid;
        return NK_S_OK;
    }
    LARGE_INTEGER s{};
    if (!GetFileSizeEx(m_raw, &s))
        return NK_E_FAIL;
    *size = s.QuadPart;
    if (Dirty() && m_bufferPos + m_dirtyHi > *size)
        *size = m_bufferPos + m_dirtyHi;
    return NK_S_OK;
}

// ---- the C interface ----------------------------------------------------------------------------

NKAPI HANDLE NKCALL NkFile_Attach(HANDLE file, uint32_t bufferBytes) { return CNkFile::Attach(file, bufferBytes); }

NKAPI HANDLE NKCALL NkFile_CreateMemory(uint32_t reserveBytes) { return CNkFile::CreateMemory(reserveBytes); }

NKAPI const uint8_t* NKCALL NkFile_GetMemory(HANDLE file, uint32_t* size)
{
    if (size)
        *size = 0;
    CNkFile* f = CNkFile::Find(file);
    return f ? f->Memory(size) : nullptr;
}

NKAPI int32_t NKCALL NkFile_Detach(HANDLE file)
{
    CNkFile* f = CNkFile::Find(file);
    return f ? f->Detach() : NK_E_INVALIDARG;
}

NKAPI int32_t NKCALL NkFile_Flush(HANDLE file)
{
    if (CNkFile* f = CNkFile::Find(file))
        return f->Flush();
    return PlainHandle(file) ? NK_S_OK : NK_E_INVALIDARG;
}

NKAPI BOOL NKCALL NkFile_IsBuffered(HANDLE file) { return CNkFile::Find(file) != nullptr; }

NKAPI HANDLE NKCALL NkFile_GetHandle(HANDLE file)
{
    if (CNkFile* f = CNkFile::Find(file))
        return f->Handle();
    return PlainHandle(file) ? file : nullptr;
}

NKAPI int32_t NKCALL NkFile_Read(HANDLE file, void* data, uint32_t bytes, uint32_t* read)
{
    if (read)
        *read = 0;
    if (CNkFile* f = CNkFile::Find(file))
        return f->Read(data, bytes, read);
    if (!PlainHandle(file) || (bytes && !data))
        return NK_E_INVALIDARG;
    DWORD got = 0;
    if (bytes && !ReadFile(file, data, bytes, &got, nullptr))
        return NK_E_BADDATA;
    if (read)
        *read = got;
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkFile_Write(HANDLE file, const void* data, uint32_t bytes)
{
    if (CNkFile* f = CNkFile::Find(file))
        return f->Write(data, bytes);
    if (!PlainHandle(file) || (bytes && !data))
        return NK_E_INVALIDARG;
    DWORD put = 0;
    if (bytes && (!WriteFile(file, data, bytes, &put, nullptr) || put != bytes))
        return NK_E_WRITEFAILED;
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkFile_Seek(HANDLE file, int64_t position)
{
    if (CNkFile* f = CNkFile::Find(file))
        return f->Seek(position);
    if (!PlainHandle(file) || position < 0)
        return NK_E_INVALIDARG;
    LARGE_INTEGER to{};
    to.QuadPart = position;
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) ? NK_S_OK : NK_E_FAIL;
}

NKAPI int32_t NKCALL NkFile_Tell(HANDLE file, int64_t* position)
{
    if (!position)
        return NK_E_INVALIDARG;
    if (CNkFile* f = CNkFile::Find(file)) {
        *position = f->Tell();
        return NK_S_OK;
    }
    if (!PlainHandle(file))
        return NK_E_INVALIDARG;
    LARGE_INTEGER zero{}, now{};
    if (!SetFilePointerEx(file, zero, &now, FILE_CURRENT))
        return NK_E_FAIL;
    *position = now.QuadPart;
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkFile_GetSize(HANDLE file, int64_t* size)
{
    if (!size)
        return NK_E_INVALIDARG;
    if (CNkFile* f = CNkFile::Find(file))
        return f->GetSize(size);
    if (!PlainHandle(file))
        return NK_E_INVALIDARG;
    LARGE_INTEGER s{};
    if (!GetFileSizeEx(file, &s))
        return NK_E_FAIL;
    *size = s.QuadPart;
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkFile_ReplaceWith(const wchar_t* temp, const wchar_t* path)
{
    if (!temp || !path)
        return NK_E_INVALIDARG;
    if (MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING))
        return NK_S_OK;
    HANDLE from = CreateFileW(temp, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE to = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    bool ok = from != INVALID_HANDLE_VALUE && to != INVALID_HANDLE_VALUE;
    std::vector<uint8_t> buffer(ok ? 1 << 16 : 0);
    DWORD got = 0;
    while (ok && ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got) {
        DWORD put = 0;
        ok = WriteFile(to, buffer.data(), got, &put, nullptr) && put == got;
    }
    ok = ok && SetEndOfFile(to) && FlushFileBuffers(to);
    const DWORD error = ok ? 0 : GetLastError();
    if (from != INVALID_HANDLE_VALUE)
        CloseHandle(from);
    if (to != INVALID_HANDLE_VALUE)
        CloseHandle(to);
    DeleteFileW(temp);
    return ok ? NK_S_OK : (error ? HRESULT_FROM_WIN32(error) : NK_E_FAIL);
}
