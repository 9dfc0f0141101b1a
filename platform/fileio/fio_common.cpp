// Helpers shared by the readers: positioned file reads, bounded texts and the metadata object.
#include "platform/fileio/fio_internal.h"

#include "nkfilewrite.h"
#include "nkrangemeta.h"

#include <string.h>
#include <wchar.h>

namespace fio {

namespace {

// Positioned reads seek and read under a lock of the handle, so that the streams of one reader
// may read from several threads. (A read with an OVERLAPPED offset on a synchronous handle
// would avoid the seek, but costs a round trip to the system each time.)
class CHandleLocks {
public:
    CHandleLocks()
    {
        for (CRITICAL_SECTION& cs : m_locks)
            InitializeCriticalSection(&cs);
    }
    ~CHandleLocks()
    {
        for (CRITICAL_SECTION& cs : m_locks)
            DeleteCriticalSection(&cs);
    }
    // Handle values are multiples of four, so the two low bits are dropped to spread them: 0x84
    // becomes 33 and takes lock 1. Handles that share a lock only wait for each other.
    CRITICAL_SECTION* For(HANDLE h)
    {
        return &m_locks[(reinterpret_cast<uintptr_t>(h) >> 2) % kLocks];
    }

private:
    static const int kLocks = 16;
    CRITICAL_SECTION m_locks[kLocks];
};

CHandleLocks g_HandleLocks;

// The head of the file this thread is opening, if any.
thread_local CFileHead* t_Head;

// Reads up to bytes from offset; the count read, short only at the end of the file.
bool ReadUpTo(HANDLE file, uint64_t offset, uint8_t* p, uint32_t bytes, uint32_t* got)
{
    *got = 0;
    CRITICAL_SECTION* lock = g_HandleLocks.For(file);
    // The file position belongs to the handle, so the lock must cover the seek and all the reads;
    // another thread's seek in between would bring bytes from the wrong place.
    EnterCriticalSection(lock);
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    bool ok = SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
    // ReadFile may deliver less than asked, so it is repeated until the request is filled. Zero
    // bytes mean the end of the file, which is no failure here: the caller sees it in got.
    while (ok && *got < bytes) {
        DWORD n = 0;
        if (!ReadFile(file, p + *got, bytes - *got, &n, nullptr))
            ok = false;
        else if (n == 0)
            break;
        *got += n;
    }
    LeaveCriticalSection(lock);
    return ok;
}

} // namespace

// Reads the start of the file once and serves this thread's small reads from it. Heads nest
// through m_outer, so they must be destroyed on the thread that made them, in reverse order. A
// failed read leaves m_ok false, and File_ReadAt and File_GetSize then go to the file.
CFileHead::CFileHead(HANDLE file) : m_file(file), m_ok(false), m_count(0), m_outer(t_Head)
{
    if (file != INVALID_HANDLE_VALUE && file)
        m_ok = ReadUpTo(file, 0, m_bytes, FIO_HEAD_BYTES, &m_count);
    t_Head = this;
}

CFileHead::~CFileHead()
{
    t_Head = m_outer;
}

bool File_ReadAt(HANDLE file, uint64_t offset, void* buffer, uint32_t bytes)
{
    if (file == INVALID_HANDLE_VALUE || !file)
        return false;
    const CFileHead* head = t_Head;
    // The head is matched by handle value, so it must not outlive the handle, whose number the
    // system may give to another file. Testing offset first keeps the subtraction from wrapping.
    // With 100 bytes held, 20 bytes at 80 come from memory and 20 at 81 from the file.
    if (head && head->m_file == file && head->m_ok && offset <= head->m_count && bytes <= head->m_count - offset) {
        memcpy(buffer, head->m_bytes + offset, bytes);
        return true;
    }
    uint32_t got = 0;
    // Unlike ReadUpTo, a read cut short by the end of the file is a failure here; the buffer may
    // then be partly filled.
    return ReadUpTo(file, offset, static_cast<uint8_t*>(buffer), bytes, &got) && got == bytes;
}

HRESULT File_OpenForReading(const wchar_t* path, HANDLE* out)
{
    *out = INVALID_HANDLE_VALUE;
    if (!path || !*path)
        return E_INVALIDARG;
    // This thread's error mode: readers are opened on several threads at once.
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    // Read at once, before restoring the error mode can replace it.
    DWORD err = GetLastError();
    SetThreadErrorMode(oldMode, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // These errors mean that there is nothing at the path. Others, such as a sharing violation
        // or denied access, are reported as a failed open.
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME ||
            err == ERROR_BAD_NETPATH || err == ERROR_INVALID_DRIVE)
            return NKFIO_E_NOTFOUND;
        return NKFIO_E_OPENFAILED;
    }
    *out = h;
    return S_OK;
}

// Returns 0 for an empty file and also when the size cannot be read, so callers cannot tell the
// two apart.
uint64_t File_GetSize(HANDLE file)
{
    const CFileHead* head = t_Head;
    // A head that was not filled reached the end of the file, so its count is the file's size. A
    // full head says nothing about the size and the system is asked.
    if (head && head->m_file == file && head->m_ok && head->m_count < FIO_HEAD_BYTES)
        return head->m_count;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0)
        return 0;
    return static_cast<uint64_t>(size.QuadPart);
}

// Always terminates the text and tells of a cut with S_FALSE: "abcdef" into a capacity of 4 gives
// "abc". A null text counts as empty.
HRESULT Text_Copy(wchar_t* buffer, int32_t capacity, const wchar_t* text)
{
    if (!buffer || capacity < 1)
        return E_INVALIDARG;
    if (!text)
        text = L"";
    size_t len = wcslen(text);
    size_t room = static_cast<size_t>(capacity) - 1;
    size_t n = len < room ? len : room;
    memcpy(buffer, text, n * sizeof(wchar_t));
    buffer[n] = 0;
    return n < len ? S_FALSE : S_OK;
}

namespace {

// Owns the item array, each item's text and the marker bytes, all allocated with new[]; the loop
// information is copied into the object.
class CMetadata final : public CUnknownImpl<INkMetadata>, public INkLoopInfo {
public:
    CMetadata(tFIOINFOITEM* items, int32_t count, uint8_t* markers, uint32_t markerBytes, const uint8_t* loop)
        : m_items(items), m_count(count), m_markers(markers), m_markerBytes(markerBytes), m_hasLoop(loop != nullptr)
    {
        if (loop)
            memcpy(m_loop, loop, FIO_LOOPINFO_BYTES);
    }
    // Both interfaces bring their own AddRef and Release; these overrides lead them to one shared
    // count.
    ULONG STDMETHODCALLTYPE AddRef() override { return CUnknownImpl<INkMetadata>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CUnknownImpl<INkMetadata>::Release(); }
    ~CMetadata() override
    {
        for (int32_t i = 0; i < m_count; ++i)
            delete[] m_items[i].text;
        delete[] m_items;
        delete[] m_markers;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        // Only a file that carries loop information offers it.
        if (IsEqualIID(iid, IID_INkLoopInfo)) {
            // The cast matters: INkLoopInfo is the second base, so its pointer differs from that
            // of the object.
            if (!out)
                return E_POINTER;
            *out = m_hasLoop ? static_cast<INkLoopInfo*>(this) : nullptr;
            if (!*out)
                return E_NOINTERFACE;
            AddRef();
            return S_OK;
        }
        static const IID* const ids[] = {&IID_INkMetadata};
        return AnswerQuery(iid, out, ids, 1);
    }
    HRESULT STDMETHODCALLTYPE GetLoopInfo(void* info, uint32_t size) override
    {
        if (!info)
            return E_POINTER;
        if (!m_hasLoop)
            return S_FALSE;
        // Copies the smaller of the two sizes; anything beyond FIO_LOOPINFO_BYTES in the caller's
        // buffer is left as it was.
        memcpy(info, m_loop, size < FIO_LOOPINFO_BYTES ? size : FIO_LOOPINFO_BYTES);
        return S_OK;
    }
    // A stream of its own over a copy of the markers, each call.
    HRESULT STDMETHODCALLTYPE GetMarkerStream(IStream** out) override
    {
        if (!m_markers)
            return NkFio_NotOffered(out);
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // CreateStreamOnHGlobal needs a movable block.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, m_markerBytes);
        if (!block)
            return E_OUTOFMEMORY;
        void* p = GlobalLock(block);
        memcpy(p, m_markers, m_markerBytes);
        GlobalUnlock(block);
        // TRUE hands the block to the stream, which frees it at its last release. When the call
        // fails the block is still ours to free.
        HRESULT hr = CreateStreamOnHGlobal(block, TRUE, out);
        if (FAILED(hr))
            GlobalFree(block);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetItemCount(int32_t* count) override { return NkFio_Put(count, m_count); }
    HRESULT STDMETHODCALLTYPE GetItemId(int32_t index, uint32_t* fourcc) override
    {
        if (!fourcc)
            return E_POINTER;
        if (index < 0 || index >= m_count)
            return E_INVALIDARG;
        *fourcc = m_items[index].fourcc;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetText(uint32_t fourcc, wchar_t* buffer, int32_t capacity) override
    {
        if (!buffer || capacity < 1)
            return E_INVALIDARG;
        buffer[0] = 0;
        // When a fourcc occurs more than once the first item answers.
        for (int32_t i = 0; i < m_count; ++i) {
            if (m_items[i].fourcc == fourcc)
                return Text_Copy(buffer, capacity, m_items[i].text);
        }
        return NKFIO_E_NOTFOUND;
    }

private:
    tFIOINFOITEM* m_items;
    int32_t m_count;
    uint8_t* m_markers;
    uint32_t m_markerBytes;
    bool m_hasLoop;
    uint8_t m_loop[FIO_LOOPINFO_BYTES] = {};
};

} // namespace

// Takes over items and their texts, and frees them itself when the object cannot be allocated.
// Markers and loop are copied and stay with the caller.
HRESULT Metadata_Create(tFIOINFOITEM* items, int32_t count, const uint8_t* markers, uint32_t markerBytes,
                        INkMetadata** out, const uint8_t* loop)
{
    if (!out)
        return E_POINTER;
    // If this copy cannot be allocated, the object is still made, without markers.
    uint8_t* copy = markers && markerBytes ? new (std::nothrow) uint8_t[markerBytes] : nullptr;
    if (copy)
        memcpy(copy, markers, markerBytes);
    *out = new (std::nothrow) CMetadata(items, count, copy, copy ? markerBytes : 0, loop);
    // No object exists whose destructor could free these, so the same clean-up is done here.
    if (!*out) {
        for (int32_t i = 0; i < count; ++i)
            delete[] items[i].text;
        delete[] items;
        delete[] copy;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

namespace {

// Uses memcpy because the fields behind a name need not lie on a multiple of four.
void PutLe32(uint8_t* p, uint32_t v)
{
    memcpy(p, &v, 4);
}

// Frames to units of 100 ns, rounded to the nearest: 22,050 frames at 44,100 Hz give 5,000,000.
// The rate must not be 0, which Markers_Build checks.
int64_t FramesToTime(uint64_t frames, uint32_t rate)
{
    return static_cast<int64_t>(static_cast<double>(frames) * 1e7 / rate + 0.5);
}

} // namespace

// Writes a 12-byte head (its size, version 1, count), then for each marker 28 bytes and its name
// without terminator. The caller owns the result and frees it with delete[]; on failure it gets
// null and 0.
HRESULT Markers_Build(const tFIOMARKER* markers, int32_t count, uint32_t rate, uint8_t** bytes, uint32_t* size)
{
    *bytes = nullptr;
    *size = 0;
    if (count < 0 || rate == 0)
        return E_INVALIDARG;
    // Summed in 64 bits so that the total cannot wrap before it is checked. One marker named
    // "Intro" makes 12 + 28 + 10 = 50 bytes.
    uint64_t sum = 12;
    for (int32_t i = 0; i < count; ++i)
        sum += 28 + 2 * static_cast<uint64_t>(wcsnlen(markers[i].name, FIO_MARKER_NAME_CHARS - 1));
    if (sum > 0xFFFFFFFFu)
        return E_OUTOFMEMORY;
    uint32_t total = static_cast<uint32_t>(sum);
    uint8_t* b = new (std::nothrow) uint8_t[total];
    if (!b)
        return E_OUTOFMEMORY;
    PutLe32(b, 12);
    PutLe32(b + 4, 1);
    PutLe32(b + 8, static_cast<uint32_t>(count));
    uint8_t* p = b + 12;
    for (int32_t i = 0; i < count; ++i) {
        const tFIOMARKER& m = markers[i];
        // Must use the same name limit as the sum above, or the writing would run past the block.
        uint32_t nameBytes = 2 * static_cast<uint32_t>(wcsnlen(m.name, FIO_MARKER_NAME_CHARS - 1));
        int64_t position = FramesToTime(m.position, rate);
        int64_t length = m.region ? FramesToTime(m.length, rate) : 0;
        PutLe32(p, 28);
        memcpy(p + 4, &position, 8);
        memcpy(p + 12, &length, 8);
        PutLe32(p + 20, m.region ? 1 : 0);
        PutLe32(p + 24, nameBytes);
        memcpy(p + 28, m.name, nameBytes);
        p += 28 + nameBytes;
    }
    *bytes = b;
    *size = total;
    return S_OK;
}

// Limit is tested before each chunk, so the result may exceed it by less than one chunk. Reaching
// the limit with more to read, or running out of memory, gives an empty vector.
std::vector<uint8_t> Stream_ReadAll(IStream* stream, size_t limit)
{
    std::vector<uint8_t> bytes;
    const ULONG kChunk = 64 * 1024;
    for (;;) {
        const size_t at = bytes.size();
        if (at >= limit)
            return {};
        ULONG got = 0;
        try {
            bytes.resize(at + kChunk);
        } catch (...) {
            return {};
        }
        const HRESULT hr = stream->Read(bytes.data() + at, kChunk, &got);
        // Cuts the vector back to what arrived; a count larger than the request is taken as
        // nothing.
        bytes.resize(at + (got <= kChunk ? got : 0));
        // A stream says it has no more by a short read or by failing at its end.
        if (hr != S_OK || got < kChunk)
            return bytes;
    }
}

// Reads the layout Markers_Build writes. On a bad entry the markers before it stay in the vector,
// so the result must be checked before they are used.
HRESULT Markers_Parse(const uint8_t* b, uint32_t size, uint32_t rate, std::vector<tFIOMARKER>* markers)
{
    markers->clear();
    uint32_t head = 0, version = 0, count = 0;
    if (!b || size < 12 || rate == 0)
        return E_INVALIDARG;
    memcpy(&head, b, 4);
    memcpy(&version, b + 4, 4);
    memcpy(&count, b + 8, 4);
    if (head < 12 || head > size || (version != 1 && version != NKRANGEMETA_STREAMKIND))
        return E_INVALIDARG;
    // Head and entry sizes come from the data, so longer ones are stepped over. Positions are
    // 64-bit, which keeps the sums below from wrapping.
    uint64_t at = head;
    // The count needs no bound of its own: each entry takes at least 28 bytes, so a false count
    // soon fails the size check.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0, nameBytes = 0, region = 0;
        int64_t position = 0, length = 0;
        if (at + 28 > size)
            return E_INVALIDARG;
        memcpy(&entry, b + at, 4);
        memcpy(&position, b + at + 4, 8);
        memcpy(&length, b + at + 12, 8);
        memcpy(&region, b + at + 20, 4);
        memcpy(&nameBytes, b + at + 24, 4);
        if (entry < 28 || nameBytes > size || at + entry + nameBytes > size)
            return E_INVALIDARG;
        tFIOMARKER m = {};
        // The reverse of FramesToTime: 5,000,000 at 44,100 Hz gives frame 22,050. Negative times
        // become 0.
        const double scale = rate / 1e7;
        m.position = position > 0 ? static_cast<uint64_t>(position * scale + 0.5) : 0;
        m.length = length > 0 ? static_cast<uint64_t>(length * scale + 0.5) : 0;
        m.region = region != 0;
        // A long name is cut to fit the field and an odd last byte is dropped, while the step to
        // the next entry still uses the full nameBytes.
        const uint32_t chars = nameBytes / 2 < FIO_MARKER_NAME_CHARS - 1 ? nameBytes / 2 : FIO_MARKER_NAME_CHARS - 1;
        memcpy(m.name, b + at + entry, chars * 2);
        m.name[chars] = 0;
        markers->push_back(m);
        at += entry + nameBytes;
    }
    return S_OK;
}

CFileReaderImpl::CFileReaderImpl(HANDLE file, const wchar_t* path, int32_t streamType)
    : m_file(file), m_streamType(streamType)
{
    Text_Copy(m_path, MAX_PATH, path);
}

CFileReaderImpl::~CFileReaderImpl()
{
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
}

HRESULT STDMETHODCALLTYPE CFileReaderImpl::QueryInterface(REFIID iid, void** out)
{
    static const IID* const ids[] = {&IID_INkFileReader};
    return AnswerQuery(iid, out, ids, 1);
}

// The base serves files of one stream, so the stream's rate is that of the file.
HRESULT STDMETHODCALLTYPE CFileReaderImpl::GetStreamDataRate(void* out, int32_t size, int32_t stream, int32_t kind)
{
    if (stream != 0)
        return E_INVALIDARG;
    return GetDataRate(out, size, kind);
}

// Gives up only the handle; the object keeps its path, so Open can bring the file back.
HRESULT STDMETHODCALLTYPE CFileReaderImpl::Close()
{
    if (m_file == INVALID_HANDLE_VALUE)
        return S_FALSE;
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CFileReaderImpl::Open(int32_t, int32_t)
{
    if (m_file != INVALID_HANDLE_VALUE)
        return S_FALSE;
    HANDLE h;
    HRESULT hr = File_OpenForReading(m_path, &h);
    if (FAILED(hr))
        return hr;
    // The derived class sees the new handle before it is adopted. Until then m_file is still
    // invalid, so Reopened must work with its argument; if it refuses, the reader stays closed.
    hr = Reopened(h);
    if (FAILED(hr)) {
        CloseHandle(h);
        return hr;
    }
    m_file = h;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CFileReaderImpl::GetStreamType(int32_t stream, int32_t* type, int32_t* indexInType)
{
    if (stream != 0)
        return E_INVALIDARG;
    if (type)
        *type = m_streamType;
    if (indexInType)
        *indexInType = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CFileReaderImpl::GetStreamOfType(int32_t indexInType, int32_t type, int32_t* stream)
{
    if (indexInType != 0 || type != m_streamType || !stream)
        return E_INVALIDARG;
    *stream = 0;
    return S_OK;
}

// The rate is handed out as exactly eight bytes; any other size is refused.
HRESULT CFileReaderImpl::PutDataRate(void* out, int32_t size, int64_t rate)
{
    if (!out || size != 8)
        return E_INVALIDARG;
    memcpy(out, &rate, 8);
    return S_OK;
}

} // namespace fio
