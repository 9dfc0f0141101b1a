// RIFF and Wave64 chunk I/O on file handles and buffered files.
#include "nkriff.h"
#include "nk_file.h"
#include "result.h"

#include <cstring>

const GUID NKRIFF64_ID_RIFF = {0x66666972, 0x912E, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
const GUID NKRIFF64_ID_LIST = {0x7473696C, 0x912F, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
const GUID NKRIFF64_ID_WAVE = {0x65766177, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const GUID NKRIFF64_ID_FMT = {0x20746D66, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const GUID NKRIFF64_ID_DATA = {0x61746164, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};

namespace {

constexpr uint64_t kHeader64 = 24;
constexpr uint64_t kFileHeader64 = 40;

// The file of one call: a plain handle, or the buffered file behind a pseudo-handle (looked up
// once per call). A pseudo-handle of no live buffered file is not valid.
struct tIO {
    explicit tIO(HANDLE h) : handle(h), buffered(CNkFile::Find(h)) {}
    HANDLE handle;
    CNkFile* buffered;
};

bool Valid(const tIO& io)
{
    if (io.buffered)
        return true;
    return io.handle && io.handle != INVALID_HANDLE_VALUE && !CNkFile::LooksBuffered(io.handle);
}

bool Tell(const tIO& io, int64_t* pos)
{
    if (io.buffered) {
        *pos = io.buffered->Tell();
        return true;
    }
    LARGE_INTEGER zero{}, now{};
    if (!SetFilePointerEx(io.handle, zero, &now, FILE_CURRENT))
        return false;
    *pos = now.QuadPart;
    return true;
}

bool Seek(const tIO& io, int64_t pos)
{
    if (pos < 0)
        return false;
    if (io.buffered)
        return io.buffered->Seek(pos) >= 0;
    LARGE_INTEGER to{};
    to.QuadPart = pos;
    return SetFilePointerEx(io.handle, to, nullptr, FILE_BEGIN) != 0;
}

bool FileSize(const tIO& io, int64_t* size)
{
    if (io.buffered)
        return io.buffered->GetSize(size) >= 0;
    LARGE_INTEGER s{};
    if (!GetFileSizeEx(io.handle, &s))
        return false;
    *size = s.QuadPart;
    return true;
}

NKRESULT ReadExact(const tIO& io, void* data, DWORD bytes)
{
    if (io.buffered) {
        uint32_t got = 0;
        return io.buffered->Read(data, bytes, &got) >= 0 && got == bytes ? NK_S_OK : NK_E_BADDATA;
    }
    DWORD got = 0;
    if (!ReadFile(io.handle, data, bytes, &got, nullptr) || got != bytes)
        return NK_E_BADDATA;
    return NK_S_OK;
}

NKRESULT WriteExact(const tIO& io, const void* data, DWORD bytes)
{
    if (bytes == 0)
        return NK_S_OK;
    if (io.buffered)
        return io.buffered->Write(data, bytes) >= 0 ? NK_S_OK : NK_E_WRITEFAILED;
    DWORD put = 0;
    if (!WriteFile(io.handle, data, bytes, &put, nullptr) || put != bytes)
        return NK_E_WRITEFAILED;
    return NK_S_OK;
}

NKRESULT WriteZeros(const tIO& file, DWORD bytes)
{
    static const uint8_t zeros[8] = {};
    return WriteExact(file, zeros, bytes);
}

uint64_t Align8(uint64_t v) { return (v + 7) & ~uint64_t(7); }

int64_t EndOrFile(const tIO& file, int64_t end)
{
    if (end >= 0)
        return end;
    int64_t size = 0;
    return FileSize(file, &size) ? size : 0;
}

// Adds delta to a size field at a fixed position, keeping the position.
template <typename T>
NKRESULT AddToField(const tIO& file, int64_t fieldPos, int64_t delta)
{
    if (!Valid(file))
        return NK_E_INVALIDARG;
    int64_t here = 0;
    if (!Tell(file, &here) || !Seek(file, fieldPos))
        return NK_E_BADDATA;
    T size = 0;
    NKRESULT hr = ReadExact(file, &size, sizeof size);
    if (hr >= 0) {
        size = static_cast<T>(static_cast<int64_t>(size) + delta);
        hr = Seek(file, fieldPos) ? WriteExact(file, &size, sizeof size) : NK_E_WRITEFAILED;
    }
    if (!Seek(file, here) && hr >= 0)
        hr = NK_E_BADDATA;
    return hr;
}

// Writes the real size of a chunk prepared at location and pads its end. unit: 2 or 8.
template <typename T>
NKRESULT Complete(const tIO& file, int64_t location, int64_t sizeFieldOffset, int64_t uncounted, uint64_t unit)
{
    if (!Valid(file) || location < 0)
        return NK_E_INVALIDARG;
    int64_t end = 0;
    if (!Tell(file, &end) || end < location + sizeFieldOffset + static_cast<int64_t>(sizeof(T)))
        return NK_E_INVALIDARG;
    uint64_t counted = static_cast<uint64_t>(end - location - uncounted);
    if (sizeof(T) == 4 && counted > 0xFFFFFFFFull)
        return NK_E_WRITEFAILED;  // a RIFF chunk cannot describe this much
    T size = static_cast<T>(counted);
    if (!Seek(file, location + sizeFieldOffset))
        return NK_E_WRITEFAILED;
    NKRESULT hr = WriteExact(file, &size, sizeof size);
    if (hr < 0)
        return hr;
    if (!Seek(file, end))
        return NK_E_WRITEFAILED;
    uint64_t pad = (unit - static_cast<uint64_t>(end) % unit) % unit;
    return WriteZeros(file, static_cast<DWORD>(pad));
}

// Writes a header at the position; location (may be null) receives where it starts.
NKRESULT WriteHeader(const tIO& io, const void* head, DWORD bytes, int64_t* location)
{
    int64_t at = 0;
    if (!Tell(io, &at))
        return NK_E_WRITEFAILED;
    NKRESULT hr = WriteExact(io, head, bytes);
    if (hr >= 0 && location)
        *location = at;
    return hr;
}

// Reads a header at the position; at receives where it started.
NKRESULT ReadHeader(const tIO& io, void* head, DWORD bytes, int64_t* at)
{
    if (!Tell(io, at))
        return NK_E_BADDATA;
    return ReadExact(io, head, bytes);
}

// A whole chunk: its header, the data and the padding after them.
NKRESULT WriteWhole(const tIO& io, const void* head, DWORD headBytes, const void* data, uint32_t bytes, DWORD pad)
{
    NKRESULT hr = WriteExact(io, head, headBytes);
    if (hr >= 0)
        hr = WriteExact(io, data, bytes);
    if (hr >= 0)
        hr = WriteZeros(io, pad);
    return hr;
}

// What walking RIFF and Wave64 chunks differs in.
struct tRIFFKIND {
    using tCHUNK = tRIFFCHUNK;
    static constexpr int64_t kHeader = 8;
    // A header that cannot be read ends a search as "not found".
    static constexpr bool kPassBadHeader = false;
    static NKRESULT Read(HANDLE file, tCHUNK* chunk) { return riff_ReadChunkHeader(file, chunk); }
    static NKRESULT Skip(HANDLE file, const tCHUNK* chunk, int64_t* to) { return riff_SkipChunk(file, chunk, to); }
};

struct tRIFF64KIND {
    using tCHUNK = tRIFF64CHUNK;
    static constexpr int64_t kHeader = 24;
    // Wave64 sizes are checked as they are read: a damaged header is reported as damage.
    static constexpr bool kPassBadHeader = true;
    static NKRESULT Read(HANDLE file, tCHUNK* chunk) { return riff64_ReadChunkHeader(file, chunk); }
    static NKRESULT Skip(HANDLE file, const tCHUNK* chunk, int64_t* to)
    {
        return riff64_SkipChunk(file, chunk, nullptr, to);
    }
};

// From the position up to end, the first chunk that match accepts (match may read on; a refused
// chunk is skipped from its start).
template <typename KIND, typename MATCH>
NKRESULT FindChunk(const tIO& io, HANDLE file, int64_t end, typename KIND::tCHUNK* chunk, MATCH match)
{
    end = EndOrFile(io, end);
    for (;;) {
        int64_t at = 0;
        if (!Tell(io, &at) || at + KIND::kHeader > end)
            return NK_E_NOTFOUND;
        typename KIND::tCHUNK c{};
        NKRESULT hr = KIND::Read(file, &c);
        if (hr < 0)
            return KIND::kPassBadHeader ? hr : NK_E_NOTFOUND;
        if (match(c)) {
            *chunk = c;
            return NK_S_OK;
        }
        if (KIND::Skip(file, &c, nullptr) < 0)
            return NK_E_NOTFOUND;
    }
}

// Counts the chunks from first up to end; the position is kept.
template <typename KIND>
NKRESULT CountChunks(const tIO& io, HANDLE file, int64_t first, int64_t end, int32_t* count)
{
    *count = 0;
    int64_t here = 0;
    if (!Tell(io, &here))
        return NK_E_BADDATA;
    int64_t at = first;
    NKRESULT hr = Seek(io, at) ? NK_S_OK : NK_E_BADDATA;
    while (hr >= 0 && at + KIND::kHeader <= end) {
        typename KIND::tCHUNK c{};
        hr = KIND::Read(file, &c);
        if (hr >= 0)
            hr = KIND::Skip(file, &c, &at);
        if (hr >= 0)
            ++*count;
    }
    Seek(io, here);
    return hr;
}

}  // namespace

// ---- positions --------------------------------------------------------------------------------

NKAPI int32_t NKCALL riff_SaveLocation(HANDLE file, int64_t* location)
{
    const tIO io(file);
    if (!Valid(io) || !location)
        return NK_E_INVALIDARG;
    return Tell(io, location) ? NK_S_OK : NK_E_BADDATA;
}

NKAPI int32_t NKCALL riff_RestoreLocation(HANDLE file, int64_t location)
{
    const tIO io(file);
    if (!Valid(io))
        return NK_E_INVALIDARG;
    return Seek(io, location) ? NK_S_OK : NK_E_BADDATA;
}

NKAPI int32_t NKCALL riff64_SaveLocation(HANDLE file, int64_t* location) { return riff_SaveLocation(file, location); }
NKAPI int32_t NKCALL riff64_RestoreLocation(HANDLE file, int64_t location) { return riff_RestoreLocation(file, location); }

// ---- RIFF -------------------------------------------------------------------------------------

NKAPI int32_t NKCALL riff_WriteFileID(HANDLE file, uint32_t form)
{
    const tIO io(file);
    if (!Valid(io))
        return NK_E_INVALIDARG;
    uint32_t head[3] = {NKRIFF_ID_RIFF, 4, form};
    return WriteExact(io, head, sizeof head);
}

NKAPI int32_t NKCALL riff_ReadFileID(HANDLE file, uint32_t* form, uint32_t* size)
{
    const tIO io(file);
    if (!Valid(io))
        return NK_E_INVALIDARG;
    uint32_t head[3] = {};
    NKRESULT hr = ReadExact(io, head, sizeof head);
    if (hr < 0 || head[0] != NKRIFF_ID_RIFF || head[1] < 4)
        return NK_E_BADDATA;
    if (form)
        *form = head[2];
    if (size)
        *size = head[1];
    return NK_S_OK;
}

NKAPI int32_t NKCALL riff_UpdateRIFFSize(HANDLE file, int32_t delta) { return AddToField<uint32_t>(tIO(file), 4, delta); }

NKAPI int32_t NKCALL riff_PrepareChunk(HANDLE file, uint32_t id, int64_t* location)
{
    const tIO io(file);
    if (!Valid(io))
        return NK_E_INVALIDARG;
    uint32_t head[2] = {id, 0};
    return WriteHeader(io, head, sizeof head, location);
}

NKAPI int32_t NKCALL riff_PrepareList(HANDLE file, uint32_t type, int64_t* location)
{
    const tIO io(file);
    NKRESULT hr = riff_PrepareChunk(file, NKRIFF_ID_LIST, location);
    return hr < 0 ? hr : WriteExact(io, &type, sizeof type);
}

NKAPI int32_t NKCALL riff_CompleteChunk(HANDLE file, int64_t location)
{
    const tIO io(file);
    return Complete<uint32_t>(io, location, 4, 8, 2);
}

NKAPI int32_t NKCALL riff_WriteChunk(HANDLE file, uint32_t id, const void* data, uint32_t bytes)
{
    const tIO io(file);
    if (!Valid(io) || (!data && bytes))
        return NK_E_INVALIDARG;
    uint32_t head[2] = {id, bytes};
    return WriteWhole(io, head, sizeof head, data, bytes, bytes & 1);
}

NKAPI int32_t NKCALL riff_ReadChunkHeader(HANDLE file, tRIFFCHUNK* chunk)
{
    const tIO io(file);
    if (!Valid(io) || !chunk)
        return NK_E_INVALIDARG;
    int64_t at = 0;
    uint32_t head[2] = {};
    NKRESULT hr = ReadHeader(io, head, sizeof head, &at);
    if (hr < 0)
        return hr;
    chunk->id = head[0];
    chunk->size = head[1];
    chunk->start = at;
    return NK_S_OK;
}

NKAPI int32_t NKCALL riff_ReadListType(HANDLE file, uint32_t* type)
{
    const tIO io(file);
    if (!Valid(io) || !type)
        return NK_E_INVALIDARG;
    return ReadExact(io, type, sizeof *type);
}

NKAPI int32_t NKCALL riff_SkipChunk(HANDLE file, const tRIFFCHUNK* chunk, int64_t* newPosition)
{
    const tIO io(file);
    if (!Valid(io) || !chunk)
        return NK_E_INVALIDARG;
    int64_t to = chunk->start + 8 + chunk->size + (chunk->size & 1);
    if (!Seek(io, to))
        return NK_E_BADDATA;
    if (newPosition)
        *newPosition = to;
    return NK_S_OK;
}

NKAPI int32_t NKCALL riff_FindChunkHeader(HANDLE file, uint32_t id, int64_t end, tRIFFCHUNK* chunk)
{
    const tIO io(file);
    if (!Valid(io) || !chunk)
        return NK_E_INVALIDARG;
    return FindChunk<tRIFFKIND>(io, file, end, chunk, [id](const tRIFFCHUNK& c) { return c.id == id; });
}

NKAPI int32_t NKCALL riff_FindListChunk(HANDLE file, uint32_t type, int64_t end, tRIFFCHUNK* chunk)
{
    const tIO io(file);
    if (!Valid(io) || !chunk)
        return NK_E_INVALIDARG;
    return FindChunk<tRIFFKIND>(io, file, end, chunk, [file, type](const tRIFFCHUNK& c) {
        uint32_t t = 0;
        return c.id == NKRIFF_ID_LIST && c.size >= 4 && riff_ReadListType(file, &t) >= 0 && t == type;
    });
}

NKAPI int32_t NKCALL riff_FindListChunkFromStart(HANDLE file, uint32_t type, tRIFFCHUNK* chunk)
{
    const tIO io(file);
    if (!Valid(io) || !chunk)
        return NK_E_INVALIDARG;
    if (!Seek(io, 0))
        return NK_E_BADDATA;
    uint32_t size = 0;
    NKRESULT hr = riff_ReadFileID(file, nullptr, &size);
    if (hr < 0)
        return hr;
    return riff_FindListChunk(file, type, 8 + static_cast<int64_t>(size), chunk);
}

NKAPI int32_t NKCALL riff_GetNumListEntries(HANDLE file, const tRIFFCHUNK* list, int32_t* count)
{
    const tIO io(file);
    if (!Valid(io) || !list || !count || list->size < 4)
        return NK_E_INVALIDARG;
    return CountChunks<tRIFFKIND>(io, file, list->start + 12, list->start + 8 + list->size, count);
}

// ---- Wave64 -----------------------------------------------------------------------------------

NKAPI int32_t NKCALL riff64_WriteFileID(HANDLE file, const GUID* form, int64_t* location)
{
    const tIO io(file);
    if (!Valid(io) || !form)
        return NK_E_INVALIDARG;
    uint8_t head[kFileHeader64];
    uint64_t size = kFileHeader64;
    std::memcpy(head, &NKRIFF64_ID_RIFF, 16);
    std::memcpy(head + 16, &size, 8);
    std::memcpy(head + 24, form, 16);
    return WriteHeader(io, head, sizeof head, location);
}

NKAPI int32_t NKCALL riff64_ReadFileID(HANDLE file, GUID* form, uint64_t* size)
{
    const tIO io(file);
    if (!Valid(io))
        return NK_E_INVALIDARG;
    uint8_t head[kFileHeader64];
    if (ReadExact(io, head, sizeof head) < 0 || std::memcmp(head, &NKRIFF64_ID_RIFF, 16) != 0)
        return NK_E_BADDATA;
    uint64_t s = 0;
    std::memcpy(&s, head + 16, 8);
    if (s < kFileHeader64)
        return NK_E_BADDATA;
    if (form)
        std::memcpy(form, head + 24, 16);
    if (size)
        *size = s;
    return NK_S_OK;
}

NKAPI int32_t NKCALL riff64_UpdateRIFFSize(HANDLE file, int64_t delta) { return AddToField<uint64_t>(tIO(file), 16, delta); }

NKAPI int32_t NKCALL riff64_PrepareChunk(HANDLE file, const GUID* id, int64_t* location)
{
    const tIO io(file);
    if (!Valid(io) || !id)
        return NK_E_INVALIDARG;
    uint8_t head[kHeader64];
    uint64_t size = kHeader64;
    std::memcpy(head, id, 16);
    std::memcpy(head + 16, &size, 8);
    return WriteHeader(io, head, sizeof head, location);
}

NKAPI int32_t NKCALL riff64_PrepareList(HANDLE file, const GUID* type, int64_t* location)
{
    const tIO io(file);
    if (!type)
        return NK_E_INVALIDARG;
    NKRESULT hr = riff64_PrepareChunk(file, &NKRIFF64_ID_LIST, location);
    return hr < 0 ? hr : WriteExact(io, type, 16);
}

NKAPI int32_t NKCALL riff64_CompleteChunk(HANDLE file, int64_t location)
{
    const tIO io(file);
    return Complete<uint64_t>(io, location, 16, 0, 8);
}

NKAPI int32_t NKCALL riff64_WriteChunk(HANDLE file, const GUID* id, const void* data, uint32_t bytes)
{
    const tIO io(file);
    if (!Valid(io) || !id || (!data && bytes))
        return NK_E_INVALIDARG;
    uint8_t head[kHeader64];
    uint64_t size = kHeader64 + bytes;
    std::memcpy(head, id, 16);
    std::memcpy(head + 16, &size, 8);
    return WriteWhole(io, head, sizeof head, data, bytes, static_cast<DWORD>(Align8(size) - size));
}

NKAPI int32_t NKCALL riff64_ReadChunkHeader(HANDLE file, tRIFF64CHUNK* chunk)
{
    const tIO io(file);
    if (!Valid(io) || !chunk)
        return NK_E_INVALIDARG;
    int64_t at = 0;
    uint8_t head[kHeader64];
    NKRESULT hr = ReadHeader(io, head, sizeof head, &at);
    if (hr < 0)
        return hr;
    uint64_t size = 0;
    std::memcpy(&size, head + 16, 8);
    // A size that cannot hold its own header, or that no file can reach, is damage.
    if (size < kHeader64 || size > (uint64_t(1) << 62))
        return NK_E_BADDATA;
    std::memcpy(&chunk->id, head, 16);
    chunk->size = size;
    chunk->start = at;
    return NK_S_OK;
}

NKAPI int32_t NKCALL riff64_ReadListType(HANDLE file, GUID* type)
{
    const tIO io(file);
    if (!Valid(io) || !type)
        return NK_E_INVALIDARG;
    return ReadExact(io, type, 16);
}

NKAPI BOOL NKCALL riff64_IsList(const tRIFF64CHUNK* chunk)
{
    return chunk && IsEqualGUID(chunk->id, NKRIFF64_ID_LIST) && chunk->size >= kHeader64 + 16;
}

NKAPI int32_t NKCALL riff64_SkipChunk(HANDLE file, const tRIFF64CHUNK* chunk, uint64_t* skipped, int64_t* newPosition)
{
    const tIO io(file);
    if (!Valid(io) || !chunk)
        return NK_E_INVALIDARG;
    uint64_t length = Align8(chunk->size);
    int64_t to = chunk->start + static_cast<int64_t>(length);
    if (!Seek(io, to))
        return NK_E_BADDATA;
    if (skipped)
        *skipped = length;
    if (newPosition)
        *newPosition = to;
    return NK_S_OK;
}

NKAPI int32_t NKCALL riff64_FindChunkHeader(HANDLE file, const GUID* id, int64_t end, tRIFF64CHUNK* chunk)
{
    const tIO io(file);
    if (!Valid(io) || !id || !chunk)
        return NK_E_INVALIDARG;
    return FindChunk<tRIFF64KIND>(io, file, end, chunk,
                                  [id](const tRIFF64CHUNK& c) { return IsEqualGUID(c.id, *id) != 0; });
}

NKAPI int32_t NKCALL riff64_FindListChunk(HANDLE file, const GUID* type, int64_t end, tRIFF64CHUNK* chunk)
{
    const tIO io(file);
    if (!Valid(io) || !type || !chunk)
        return NK_E_INVALIDARG;
    return FindChunk<tRIFF64KIND>(io, file, end, chunk, [file, type](const tRIFF64CHUNK& c) {
        GUID t{};
        return riff64_IsList(&c) && riff64_ReadListType(file, &t) >= 0 && IsEqualGUID(t, *type);
    });
}

NKAPI int32_t NKCALL riff64_GetNumListEntries(HANDLE file, const tRIFF64CHUNK* list, int32_t* count)
{
    const tIO io(file);
    if (!Valid(io) || !list || !count || !riff64_IsList(list))
        return NK_E_INVALIDARG;
    return CountChunks<tRIFF64KIND>(io, file, list->start + static_cast<int64_t>(kHeader64) + 16,
                                    list->start + static_cast<int64_t>(list->size), count);
}
