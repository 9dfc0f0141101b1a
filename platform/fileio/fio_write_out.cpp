// The output file of every writer: checked before anything is rendered, written beside its target
// and given the target's name only when whole.
#include "platform/fileio/fio_write.h"

#include "nksync.h"
#include "nktempnote.h"

#include <string.h>
#include <wchar.h>

#include <atomic>
#include <cmath>

namespace fio {

namespace {

const uint32_t kBufferBytes = 1u << 20;
// Buffers a file may have on their way to the disk at once.
const int32_t kBuffers = 4;
// Buffered bytes up to this many are handed to the writer as a copy.
const uint32_t kSmallBytes = 64u << 10;
// The file is put on the disk by a thread of its own each time this much more was written, while
// the writing goes on: the flush before the file takes its name then has little left, and the
// writing never waits for the disk but when it is this far ahead of it.
const uint64_t kFlushBytes = 2u << 20;
const uint64_t kMaxUnflushedBytes = 512u << 20;

std::atomic<int64_t> g_SpaceLeft{-1};
std::atomic<uint64_t> g_SegmentBytes{1ull << 30};

HRESULT FromWin32(DWORD err)
{
    if (err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL)
        return NKFIO_E_DISKFULL;
    return HRESULT_FROM_WIN32(err ? err : ERROR_WRITE_FAULT);
}

// The folder part of a path (up to and with its last separator); false when there is none.
bool FolderOf(const wchar_t* path, wchar_t* folder)
{
    const wchar_t* slash = wcsrchr(path, L'\\');
    const wchar_t* other = wcsrchr(path, L'/');
    if (other > slash)
        slash = other;
    if (!slash) {
        wcscpy(folder, L".\\");
        return true;
    }
    size_t n = static_cast<size_t>(slash - path) + 1;
    if (n >= MAX_PATH)
        return false;
    memcpy(folder, path, n * sizeof(wchar_t));
    folder[n] = 0;
    return true;
}

// A name the file system would refuse: characters it never takes in a name, a trailing dot or
// space, or no name at all.
bool NameRefused(const wchar_t* path)
{
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            name = p + 1;
    if (!*name)
        return true;
    // A drive's colon belongs to the folder part; anywhere in the name it is refused.
    for (const wchar_t* p = name; *p; ++p)
        if (*p < 32 || wcschr(L"<>:\"|?*", *p))
            return true;
    const wchar_t last = name[wcslen(name) - 1];
    return last == L'.' || last == L' ';
}

} // namespace

int64_t WriteSpace_Take(uint32_t bytes, bool* refused)
{
    *refused = false;
    int64_t left = g_SpaceLeft.load();
    while (left >= 0) {
        if (static_cast<int64_t>(bytes) > left) {
            *refused = true;
            return left;
        }
        if (g_SpaceLeft.compare_exchange_weak(left, left - bytes))
            return left - bytes;
    }
    return -1;
}

uint64_t AviSegment_Bytes()
{
    return g_SegmentBytes.load();
}

void FrameRate_ToRational(double rate, uint32_t* numerator, uint32_t* denominator)
{
    static const uint32_t kScales[] = {1, 1001, 100, 1000, 10000};
    if (!(rate > 0) || rate > 1000) {
        *numerator = 25;
        *denominator = 1;
        return;
    }
    for (uint32_t scale : kScales) {
        const double n = std::floor(rate * scale + 0.5);
        if (std::fabs(n / scale - rate) < 1e-6) {
            *numerator = static_cast<uint32_t>(n);
            *denominator = scale;
            return;
        }
    }
    *numerator = static_cast<uint32_t>(std::floor(rate * 1000000 + 0.5));
    *denominator = 1000000;
}

HRESULT CFileOut::Create(const wchar_t* target)
{
    Abandon();
    if (!target || !*target || wcslen(target) >= MAX_PATH)
        return E_INVALIDARG;
    if (NameRefused(target))
        return NKFIO_E_CREATEFAILED;
    wchar_t folder[MAX_PATH];
    if (!FolderOf(target, folder))
        return NKFIO_E_CREATEFAILED;
    const DWORD attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return NKFIO_E_CREATEFAILED;
    const DWORD existing = GetFileAttributesW(target);
    if (existing != INVALID_FILE_ATTRIBUTES) {
        if (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
            return NKFIO_E_CREATEFAILED;
        // A file in use by someone who shares no writing cannot be replaced at the end either.
        HANDLE probe = CreateFileW(target, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            return NKFIO_E_CREATEFAILED;
        CloseHandle(probe);
    }
    wcscpy(m_target, target);
    if (!GetTempFileNameW(folder, L"tvr", 0, m_temp))
        return NKFIO_E_CREATEFAILED;
    // The empty file made for the name is opened as it is: a file truncated when opened has all
    // its data pushed out to the disk when it is closed (ext4 does so), seconds for a large render.
    m_file = CreateFileW(m_temp, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        DeleteFileW(m_temp);
        m_temp[0] = 0;
        return NKFIO_E_CREATEFAILED;
    }
    m_note = NkTempNote_Add(m_temp, m_file);
    m_buffer = new (std::nothrow) uint8_t[kBufferBytes];
    if (!m_buffer) {
        Abandon();
        return E_OUTOFMEMORY;
    }
    m_buffers = 1;
    m_position = 0;
    m_used = 0;
    m_error = S_OK;
    m_stop = false;
    m_written = m_flushed = 0;
    m_flushAsked = false;
    try {
        m_writer = std::thread([this] { WriterLoop(); });
        m_flusher = std::thread([this] { FlusherLoop(); });
    } catch (...) {
        // No writing thread: every write is made here as it comes; no flushing one: the commit
        // flushes the whole file.
    }
    return S_OK;
}

HRESULT CFileOut::WriteRaw(const void* data, uint32_t bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (bytes) {
        DWORD put = 0;
        if (!WriteFile(m_file, p, bytes, &put, nullptr) || put == 0)
            return FromWin32(GetLastError());
        p += put;
        bytes -= put;
    }
    return S_OK;
}

void CFileOut::WriterLoop()
{
    uint64_t asked = 0;   // written when a flush was last asked for
    std::unique_lock<CSrwLock> lock(m_lock);
    for (;;) {
        m_cv.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        const tPENDING job = m_queue.front();
        const HRESULT failed = m_error;
        lock.unlock();
        // After a failure nothing more is written: the file is abandoned.
        const HRESULT hr = FAILED(failed) ? failed : WriteRaw(job.data, job.bytes);
        lock.lock();
        m_queue.pop_front();
        if (FAILED(hr) && SUCCEEDED(m_error))
            m_error = hr;
        GiveBack(job);
        m_written += job.bytes;
        m_cv.notify_all();
        if (!m_flusher.joinable())
            continue;
        if (m_written - asked >= kFlushBytes) {
            asked = m_written;
            m_flushAsked = true;
            m_flushCv.notify_one();
        }
        // Far ahead of the disk: what a stop or the last flush would wait for stays bounded.
        m_cv.wait(lock, [&] { return m_stop || FAILED(m_error) || m_written - m_flushed <= kMaxUnflushedBytes; });
    }
}

void CFileOut::FlusherLoop()
{
    std::unique_lock<CSrwLock> lock(m_lock);
    for (;;) {
        m_flushCv.wait(lock, [&] { return m_stop || m_flushAsked; });
        // The rest is flushed by the commit.
        if (m_stop)
            return;
        m_flushAsked = false;
        const uint64_t upTo = m_written;
        if (SUCCEEDED(m_error)) {
            lock.unlock();
            const HRESULT flushed = FlushFileBuffers(m_file) ? S_OK : FromWin32(GetLastError());
            lock.lock();
            if (FAILED(flushed) && SUCCEEDED(m_error))
                m_error = flushed;
        }
        m_flushed = upTo;
        m_cv.notify_all();
    }
}

HRESULT CFileOut::Failure()
{
    std::lock_guard<CSrwLock> lock(m_lock);
    return m_error;
}

void CFileOut::GiveBack(const tPENDING& job)
{
    if (job.copy)
        delete[] job.owned;
    else if (job.owned)
        m_spare.push_back(job.owned);
}

HRESULT CFileOut::Queue(const uint8_t* data, uint32_t bytes, uint8_t* owned, bool copy)
{
    // The space is taken as the bytes are handed over, as when they were written at once.
    bool refused = false;
    WriteSpace_Take(bytes, &refused);
    const tPENDING job = {data, bytes, owned, copy};
    if (!m_writer.joinable()) {
        const HRESULT hr = refused ? NKFIO_E_DISKFULL : WriteRaw(data, bytes);
        GiveBack(job);
        return hr;
    }
    {
        std::lock_guard<CSrwLock> lock(m_lock);
        const HRESULT hr = refused ? NKFIO_E_DISKFULL : m_error;
        if (FAILED(hr)) {
            GiveBack(job);
            return hr;
        }
        m_queue.push_back(job);
    }
    m_cv.notify_all();
    return S_OK;
}

HRESULT CFileOut::Drain()
{
    if (!m_writer.joinable())
        return S_OK;
    std::unique_lock<CSrwLock> lock(m_lock);
    m_cv.wait(lock, [&] { return m_queue.empty(); });
    return m_error;
}

HRESULT CFileOut::Flush()
{
    if (!m_used)
        return S_OK;
    if (m_used <= kSmallBytes && m_writer.joinable()) {
        // A few bytes before a borrowed block go on their way as a copy of their own; the buffer stays.
        uint8_t* copy = new (std::nothrow) uint8_t[m_used];
        if (copy) {
            memcpy(copy, m_buffer, m_used);
            const uint32_t used = m_used;
            m_used = 0;
            return Queue(copy, used, copy, true);
        }
    }
    // The full buffer goes to the writer; the next is a spare one, or a new one while there are
    // few, or the first the writer gives back.
    uint8_t* next = nullptr;
    {
        std::unique_lock<CSrwLock> lock(m_lock);
        if (m_spare.empty() && m_buffers >= kBuffers && m_writer.joinable())
            m_cv.wait(lock, [&] { return !m_spare.empty(); });
        if (!m_spare.empty()) {
            next = m_spare.back();
            m_spare.pop_back();
        }
    }
    if (!next) {
        next = new (std::nothrow) uint8_t[kBufferBytes];
        if (!next)
            return E_OUTOFMEMORY;
        ++m_buffers;
    }
    uint8_t* full = m_buffer;
    const uint32_t used = m_used;
    m_buffer = next;
    m_used = 0;
    return Queue(full, used, full);
}

HRESULT CFileOut::Write(const void* data, uint32_t bytes)
{
    if (m_file == INVALID_HANDLE_VALUE)
        return E_UNEXPECTED;
    m_position += bytes;
    if (m_used + static_cast<uint64_t>(bytes) <= kBufferBytes) {
        memcpy(m_buffer + m_used, data, bytes);
        m_used += bytes;
        return S_OK;
    }
    HRESULT hr = Flush();
    if (FAILED(hr))
        return hr;
    if (bytes >= kBufferBytes / 2) {
        // Too large to copy: written here once the writer is done.
        hr = Drain();
        if (SUCCEEDED(hr)) {
            bool refused = false;
            WriteSpace_Take(bytes, &refused);
            hr = refused ? NKFIO_E_DISKFULL : WriteRaw(data, bytes);
        }
        return hr;
    }
    memcpy(m_buffer, data, bytes);
    m_used = bytes;
    return Failure();
}

HRESULT CFileOut::WriteBorrowed(const void* data, uint32_t bytes)
{
    if (m_file == INVALID_HANDLE_VALUE)
        return E_UNEXPECTED;
    m_position += bytes;
    HRESULT hr = Flush();
    if (SUCCEEDED(hr))
        hr = Queue(static_cast<const uint8_t*>(data), bytes, nullptr);
    return hr;
}

HRESULT CFileOut::WaitWritten(const void* data)
{
    if (!m_writer.joinable())
        return S_OK;
    std::unique_lock<CSrwLock> lock(m_lock);
    m_cv.wait(lock, [&] {
        for (const tPENDING& p : m_queue)
            if (p.data == data)
                return false;
        return true;
    });
    return m_error;
}

HRESULT CFileOut::WriteZeros(uint32_t bytes)
{
    static const uint8_t kZeros[4096] = {};
    while (bytes) {
        const uint32_t n = bytes < sizeof(kZeros) ? bytes : static_cast<uint32_t>(sizeof(kZeros));
        HRESULT hr = Write(kZeros, n);
        if (FAILED(hr))
            return hr;
        bytes -= n;
    }
    return S_OK;
}

HRESULT CFileOut::WriteAt(uint64_t position, const void* data, uint32_t bytes)
{
    if (m_file == INVALID_HANDLE_VALUE)
        return E_UNEXPECTED;
    HRESULT hr = Flush();
    if (SUCCEEDED(hr))
        hr = Drain();
    if (FAILED(hr))
        return hr;
    LARGE_INTEGER to, back;
    to.QuadPart = static_cast<LONGLONG>(position);
    back.QuadPart = static_cast<LONGLONG>(m_position);
    if (!SetFilePointerEx(m_file, to, nullptr, FILE_BEGIN))
        return FromWin32(GetLastError());
    DWORD put = 0;
    if (!WriteFile(m_file, data, bytes, &put, nullptr) || put != bytes)
        return FromWin32(GetLastError());
    if (!SetFilePointerEx(m_file, back, nullptr, FILE_BEGIN))
        return FromWin32(GetLastError());
    return S_OK;
}

void CFileOut::StopWriter()
{
    if (m_writer.joinable()) {
        {
            std::lock_guard<CSrwLock> lock(m_lock);
            m_stop = true;
        }
        m_cv.notify_all();
        m_flushCv.notify_all();
        m_writer.join();
    }
    if (m_flusher.joinable())
        m_flusher.join();
    for (const tPENDING& job : m_queue)
        GiveBack(job);
    m_queue.clear();
    delete[] m_buffer;
    m_buffer = nullptr;
    for (uint8_t* b : m_spare)
        delete[] b;
    m_spare.clear();
    m_buffers = 0;
    m_used = 0;
}

HRESULT CFileOut::Commit()
{
    if (m_file == INVALID_HANDLE_VALUE)
        return E_UNEXPECTED;
    HRESULT hr = Flush();
    const HRESULT drained = Drain();
    if (SUCCEEDED(hr))
        hr = drained;
    StopWriter();
    // On the disk before it takes the target's name: a stop of the machine right after must not
    // leave an empty or short file where the old one was.
    if (SUCCEEDED(hr) && !FlushFileBuffers(m_file))
        hr = FromWin32(GetLastError());
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    if (SUCCEEDED(hr) && !MoveFileExW(m_temp, m_target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        hr = NKFIO_E_CREATEFAILED;
    if (FAILED(hr)) {
        DeleteFileW(m_temp);
    }
    NkTempNote_Remove(m_note);
    m_note = nullptr;
    m_temp[0] = 0;
    return hr;
}

void CFileOut::Abandon()
{
    // What is queued is not written: the writer stops after the write it is making.
    {
        std::lock_guard<CSrwLock> lock(m_lock);
        if (SUCCEEDED(m_error) && !m_queue.empty())
            m_error = E_ABORT;
    }
    StopWriter();
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    if (m_temp[0]) {
        DeleteFileW(m_temp);
        m_temp[0] = 0;
    }
    NkTempNote_Remove(m_note);
    m_note = nullptr;
}

} // namespace fio

NKAPI void NKCALL NkFileIO_SetWriteSpaceLimit(int64_t bytes)
{
    fio::g_SpaceLeft.store(bytes < 0 ? -1 : bytes);
}

NKAPI void NKCALL NkFileIO_SetAviSegmentBytes(uint64_t bytes)
{
    fio::g_SegmentBytes.store(bytes ? bytes : (1ull << 30));
}
