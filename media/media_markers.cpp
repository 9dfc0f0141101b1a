// Markers and regions stored in media files: the marker stream a file's metadata object hands
// out, read into marker lists, region lookups by name and by range, and a media's snap points.
// The stream comes from the file: every count and size in it is bounded by what is left of it.
#include "media/media.h"

#include "nkfile.h"
#include "nkfileio.h"

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The header is three 32-bit little-endian fields: its own size at 0, the version at 4 and the
// entry count at 8.
const uint32_t kHeaderBytes = 12;
// The fixed part of an entry holds its size at 0, a 64-bit start at 4, a 64-bit length at 12, the
// region flag at 20 and the name's byte size at 24.
const uint32_t kEntryBytes = 28;
const uint32_t kMaxVersion = 100;
// A name beyond this is damage, not a name.
const uint32_t kMaxNameBytes = 65536;

// A short read counts as failure even when the stream reports success, so callers never parse a
// partly filled buffer.
bool ReadExact(IStream* stream, void* buffer, uint32_t bytes)
{
    ULONG got = 0;
    return SUCCEEDED(stream->Read(buffer, bytes, &got)) && got == bytes;
}

bool WriteExact(IStream* stream, const void* buffer, uint32_t bytes)
{
    ULONG put = 0;
    return SUCCEEDED(stream->Write(buffer, bytes, &put)) && put == bytes;
}

bool Skip(IStream* stream, uint64_t bytes)
{
    LARGE_INTEGER move;
    move.QuadPart = static_cast<LONGLONG>(bytes);
    return bytes == 0 || SUCCEEDED(stream->Seek(move, STREAM_SEEK_CUR, nullptr));
}

// Copied with memcpy because the fields are not aligned in the raw bytes: the 64-bit start of an
// entry, for one, sits at offset 4.
uint32_t Le32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

int64_t Le64(const uint8_t* p)
{
    int64_t v;
    memcpy(&v, p, 8);
    return v;
}

// One entry as the stream holds it.
struct tENTRY {
    int64_t start;
    int64_t length;
    bool region;
    wchar_t name[MEDIAMARKER_NAME_CHARS];
    uint8_t raw[kEntryBytes];   // the fixed part as read
    // Filled only when ReadName is asked to keep the bytes; it then holds the whole name,
    // including what did not fit the name field.
    std::vector<uint8_t> nameBytes;
};

// Reads an entry's name of the given byte size: what fits the name field is kept (cut on a
// whole character), and, when asked, every byte for a copy.
bool ReadName(IStream* stream, uint32_t size, tENTRY* e, bool keepBytes)
{
    e->name[0] = 0;
    // Checked before the size is used, so a damaged entry cannot make the resize below ask for a
    // huge buffer.
    if (size > kMaxNameBytes)
        return false;
    // The size is in bytes and a character takes two, so a size of 9 keeps 4 characters and leaves
    // the odd byte out. One place in the field stays free for the terminator.
    uint32_t keep = size / 2 < MEDIAMARKER_NAME_CHARS - 1 ? size / 2 : MEDIAMARKER_NAME_CHARS - 1;
    if (keepBytes) {
        e->nameBytes.resize(size);
        if (size && !ReadExact(stream, e->nameBytes.data(), size))
            return false;
        memcpy(e->name, e->nameBytes.data(), keep * 2);
    } else {
        if (keep && !ReadExact(stream, e->name, keep * 2))
            return false;
        // The rest of a long or odd-sized name must still be passed over, or the next entry would
        // be read from the middle of this one.
        if (!Skip(stream, size - keep * 2))
            return false;
    }
    e->name[keep] = 0;
    return true;
}

// Reads one entry: its fixed part and its name; sized, the bytes its size claims beyond the
// fixed part are skipped first.
bool ReadEntry(IStream* stream, tENTRY* e, bool sized, bool keepBytes)
{
    if (!ReadExact(stream, e->raw, kEntryBytes))
        return false;
    if (sized) {
        // An entry that gives its size as 40 has 12 more bytes after the 28 fixed ones, and its
        // name begins after those. A size under 28 is refused, which also keeps the subtraction
        // from wrapping.
        uint32_t entrySize = Le32(e->raw);
        if (entrySize < kEntryBytes || !Skip(stream, entrySize - kEntryBytes))
            return false;
    }
    e->start = Le64(e->raw + 4);
    e->length = Le64(e->raw + 12);
    e->region = Le32(e->raw + 20) != 0;
    return ReadName(stream, Le32(e->raw + 24), e, keepBytes);
}

// Walks a marker stream honouring its header and entry sizes: visit(entry) for each entry
// until it returns true. Lists of a version above 100 are not read.
template <class F>
bool WalkMarkers(IStream* stream, F&& visit)
{
    // False means that no entry was accepted or that the stream could not be read to that point;
    // callers cannot tell the two apart.
    uint8_t head[kHeaderBytes];
    if (!ReadExact(stream, head, kHeaderBytes))
        return false;
    uint32_t headerSize = Le32(head), version = Le32(head + 4), count = Le32(head + 8);
    if (headerSize < kHeaderBytes || version > kMaxVersion || !Skip(stream, headerSize - kHeaderBytes))
        return false;
    tENTRY e;
    // Nothing is allocated from the count, so one that is too large just ends at the first entry
    // that cannot be read. The same entry object is refilled each time round, so a visitor has to
    // copy what it wants to keep.
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadEntry(stream, &e, true, false))
            return false;
        if (visit(e))
            return true;
    }
    return false;
}

// A time snapped to the nearest frame boundary when that lies within the tolerance.
int64_t SnapToFrame(int64_t time, double rate, int64_t tolerance)
{
    // Times are in units of 100 ns and the rate must be above zero. At 25 frames a second a time
    // of 410000 is frame 1.025, which rounds to frame 1 at 400000; that is returned with a
    // tolerance of 10000, while 9999 would leave the time at 410000.
    double frames = floor(static_cast<double>(time) * rate * 1e-7 + 0.5);
    int64_t snapped = static_cast<int64_t>(floor(frames / rate * 1e7 + 0.5));
    int64_t d = snapped - time;
    return d >= -tolerance && d <= tolerance ? snapped : time;
}

// The marker stream of a media's file; 1 when the file keeps none.
NKRESULT OpenMarkerStream(tMEDIA* media, IStream** out)
{
    *out = nullptr;
    // Only a reader that cannot be had is an error; missing metadata or a missing stream both end
    // as NK_S_FALSE. On NK_S_OK the caller owns the stream and must release it.
    INkFileReader* reader = nullptr;
    NKRESULT hr = Media_GetReader(media, &reader);
    if (NK_FAILED(hr))
        return hr;
    INkMetadata* meta = nullptr;
    hr = reader->GetMetadata(&meta);
    reader->Release();
    if (FAILED(hr) || !meta)
        return NK_S_FALSE;
    hr = meta->GetMarkerStream(out);
    meta->Release();
    return SUCCEEDED(hr) && *out ? NK_S_OK : NK_S_FALSE;
}

double FirstVideoRate(const tMEDIA* media)
{
    const tMEDIASTREAM* v = Media_FindStream(media, MEDIASTREAM_VIDEO);
    return v ? v->video.desc.dFrameRate : 0.0;
}

// This is a "comes before" test for std::stable_sort, not a three-way comparison: a negative
// result for "less" and a positive one for "greater" would both count as true.
int CompareSnapPoints(const tMEDIASNAPPOINT& a, const tMEDIASNAPPOINT& b)
{
    return a.tTime < b.tTime;
}

} // namespace

// Appends to the list without clearing it. Each entry is filtered by kind, snapped, tested against
// the range, mirrored and then offset, in that order, so the range applies to snapped times before
// they are moved. The copy receives the accepted entries as they were read, with none of these
// changes. On failure the items already added stay in the list.
NKRESULT Media_ReadMarkerList(IStream* stream, tNKLIST* list, IStream* copy, int withMarkers, double frameRate,
                              int64_t tolerance, int64_t rangeStart, int64_t rangeLength, int64_t offset, int mirror)
{
    if (!stream || !list || list->nItemSize != static_cast<int32_t>(sizeof(tMEDIAMARKER)))
        return NK_E_INVALIDARG;
    uint8_t head[kHeaderBytes];
    if (!ReadExact(stream, head, kHeaderBytes))
        return NK_E_BADDATA;
    uint32_t count = Le32(head + 8);
    // The copy may already hold other data, so the place of this header is remembered for
    // correcting its count at the end.
    ULARGE_INTEGER headerAt = {};
    if (copy) {
        LARGE_INTEGER zero = {};
        if (FAILED(copy->Seek(zero, STREAM_SEEK_CUR, &headerAt)) || !WriteExact(copy, head, kHeaderBytes))
            return NK_E_WRITEFAILED;
    }
    uint32_t kept = 0;
    tENTRY e;
    for (uint32_t i = 0; i < count; ++i) {
        // Entries of this list are taken as exactly their fixed part and name.
        if (!ReadEntry(stream, &e, false, copy != nullptr))
            return NK_E_BADDATA;
        if (!e.region && !withMarkers)
            continue;
        int64_t start = e.start, length = e.region ? e.length : 0;
        if (frameRate > 0.0 && tolerance > 0) {
            // The end is worked out before start is overwritten, since it needs the stored start.
            // Both ends snap on their own, so the length may change: at 25 frames a second with
            // tolerance 10000, start 410000 and length 390000 become 400000 and 400000.
            int64_t end = SnapToFrame(start + length, frameRate, tolerance);
            start = SnapToFrame(start, frameRate, tolerance);
            length = e.region ? end - start : 0;
        }
        // A negative rangeStart turns the range off, and a rangeLength of 0 or less leaves it open
        // at the end. In a range from 0 to 100 a region at 90 of length 10 stays, one of length 20
        // goes, and so does a marker at 100.
        if (rangeStart >= 0) {
            if (start < rangeStart)
                continue;
            if (rangeLength > 0) {
                int64_t rangeEnd = rangeStart + rangeLength;
                if (start >= rangeEnd || (e.region && start + length > rangeEnd))
                    continue;
            }
        }
        // Mirroring turns a region's end into its start: start 30 and length 20 become start -50,
        // and an offset of 100 then places it at 50 to 70. A marker at 30 lands at 70.
        if (mirror)
            start = e.region ? -(start + length) : -start;
        start += offset;
        tMEDIAMARKER m = {};
        m.tStart = start;
        m.tLength = length;
        // The number comes from the position in the stream, not from the entries kept: when the
        // second entry is filtered out, the third still gets 3. From the eleventh entry on it is
        // 0.
        m.nNumber = i < 10 ? static_cast<int32_t>(i) + 1 : 0;
        m.dwFlags = e.region ? MEDIAMARKER_REGION : 0;
        wcscpy(m.szName, e.name);
        NKRESULT hr = NkList_InsertList(list, -1, &m, 1);
        if (NK_FAILED(hr))
            return hr;
        ++kept;
        if (copy && (!WriteExact(copy, e.raw, kEntryBytes) ||
                     (!e.nameBytes.empty() &&
                      !WriteExact(copy, e.nameBytes.data(), static_cast<uint32_t>(e.nameBytes.size())))))
            return NK_E_WRITEFAILED;
    }
    // When every entry was kept the header copied at the start is already right. Otherwise the
    // count, 8 bytes into the header, is overwritten; for a header at position 100 that is
    // position 108.
    if (copy && kept < count) {
        // The copy's header counts what it holds.
        ULARGE_INTEGER endAt = {};
        LARGE_INTEGER zero = {}, at = {};
        at.QuadPart = static_cast<LONGLONG>(headerAt.QuadPart + 8);
        if (FAILED(copy->Seek(zero, STREAM_SEEK_CUR, &endAt)) || FAILED(copy->Seek(at, STREAM_SEEK_SET, nullptr)) ||
            !WriteExact(copy, &kept, 4))
            return NK_E_WRITEFAILED;
        // The position goes back to the end, so that whatever the caller writes next follows the
        // entries instead of overwriting them.
        at.QuadPart = static_cast<LONGLONG>(endAt.QuadPart);
        copy->Seek(at, STREAM_SEEK_SET, nullptr);
    }
    return NK_S_OK;
}

NKRESULT Media_GetMarkers(tMEDIA* media, tNKLIST* list, int withMarkers)
{
    if (!media || !list)
        return NK_E_POINTER;
    // Cleared before anything can fail, so old entries never survive a failed call; a file without
    // markers gives an empty list and NK_S_OK.
    NkList_DeleteList(list, 0, -1, 0);
    IStream* stream = nullptr;
    NKRESULT hr = OpenMarkerStream(media, &stream);
    if (NK_FAILED(hr))
        return NK_E_FAIL;
    if (hr != NK_S_OK)
        return NK_S_OK;
    // Without a video stream the rate is 0, which turns snapping off and keeps the stored times.
    double rate = FirstVideoRate(media);
    hr = Media_ReadMarkerList(stream, list, nullptr, withMarkers, rate, rate > 0.0 ? Media_RegionTolerance(media) : 0,
                              -1, 0, 0, 0);
    stream->Release();
    return hr;
}

// The list is built on the first call and kept in the media, which later calls return without
// reading the file again; callers must not destroy it. If the markers cannot be read, the list is
// empty and is kept just the same.
const tNKLIST* Media_GetSnapPoints(tMEDIA* media)
{
    if (!media)
        return nullptr;
    if (media->pSnapPoints)
        return media->pSnapPoints;
    tNKLIST* markers = nullptr;
    if (NK_FAILED(NkList_CreateExZ(&markers, sizeof(tMEDIAMARKER), 8, 8, 0, 0, nullptr, nullptr)))
        return nullptr;
    std::vector<tMEDIASNAPPOINT> points;
    if (NK_SUCCEEDED(Media_GetMarkers(media, markers, 1))) {
        for (int32_t i = 0; i < markers->nCount; ++i) {
            const tMEDIAMARKER* m = static_cast<const tMEDIAMARKER*>(NkList_GetItemAddress(markers, i));
            if (m->dwFlags & MEDIAMARKER_REGION) {
                points.push_back({m->tStart, MEDIASNAP_REGIONSTART});
                points.push_back({m->tStart + m->tLength, MEDIASNAP_REGIONEND});
            } else {
                points.push_back({m->tStart, MEDIASNAP_MARKER});
            }
        }
    }
    NkList_Destroy(markers);
    // The sort is stable, so points at the same time keep the order in which they were added: when
    // one region ends where the next one in the stream starts, the end comes first.
    std::stable_sort(points.begin(), points.end(), CompareSnapPoints);
    tNKLIST* list = nullptr;
    if (NK_FAILED(NkList_CreateExZ(&list, sizeof(tMEDIASNAPPOINT), 8, 8, 0, 0, nullptr, nullptr)))
        return nullptr;
    if (!points.empty() && NK_FAILED(NkList_InsertList(list, -1, points.data(), static_cast<int32_t>(points.size())))) {
        NkList_Destroy(list);
        return nullptr;
    }
    media->pSnapPoints = list;
    return list;
}

// Despite the name, plain markers match too: they give NK_S_OK with the length left at -1, which
// sets them apart from regions. The first match in stream order wins, ignoring case, and the times
// are the stored ones, not snapped.
NKRESULT Media_FindRegionByName(tMEDIA* media, const wchar_t* name, int64_t* start, int64_t* length)
{
    if (start)
        *start = 0;
    if (length)
        *length = -1;
    if (!media || !name)
        return NK_E_POINTER;
    IStream* stream = nullptr;
    if (OpenMarkerStream(media, &stream) != NK_S_OK)
        return NK_S_FALSE;
    bool found = WalkMarkers(stream, [&](const tENTRY& e) {
        if (_wcsicmp(e.name, name) != 0)
            return false;
        if (start)
            *start = e.start;
        if (length && e.region)
            *length = e.length;
        return true;
    });
    stream->Release();
    return found ? NK_S_OK : NK_S_FALSE;
}

NKRESULT Media_GetRegionNameAt(tMEDIA* media, int64_t start, int64_t length, wchar_t* buffer, int32_t capacity,
                               int fallback)
{
    if (!media || !buffer || capacity < 1)
        return NK_E_INVALIDARG;
    buffer[0] = 0;
    if (length > 0 && start >= 0) {
        IStream* stream = nullptr;
        if (OpenMarkerStream(media, &stream) == NK_S_OK) {
            int64_t tolerance = Media_RegionTolerance(media);
            bool found = WalkMarkers(stream, [&](const tENTRY& e) {
                // Start and length must each lie within the tolerance, limits included: with a
                // tolerance of 100, asking for 1000 and 500 finds a region at 1100 of length 400
                // but not one at 1101. The snapping in Media_GetMarkers can move a start by up to
                // this tolerance, so an exact comparison could miss it.
                if (!e.region || e.start - start < -tolerance || e.start - start > tolerance ||
                    e.length - length < -tolerance || e.length - length > tolerance)
                    return false;
                wcsncpy(buffer, e.name, static_cast<size_t>(capacity) - 1);
                // wcsncpy writes no terminator when the name fills the space it is given.
                buffer[capacity - 1] = 0;
                return true;
            });
            stream->Release();
            if (found)
                return NK_S_OK;
        }
    }
    // Without the fallback the buffer stays empty. With it the result is NK_S_OK, so a caller
    // cannot tell a region's name from the media's.
    if (!fallback)
        return NK_S_FALSE;
    Media_GetName(media, buffer, capacity, 5);
    return NK_S_OK;
}

// ---- Writing markers back into a WAV file ----

namespace {

// The first character goes into the lowest byte, so the value matches four file bytes copied into
// a 32-bit integer: 'RIFF' is 0x46464952. The casts to uint8_t keep a negative char from spreading
// its sign into the other bytes.
constexpr uint32_t FourCc(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8
           | static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// RIFF chunks start on even offsets, but the size field leaves the pad byte out: a body of 5 bytes
// is stored with size 5 and takes 14 bytes in all.
void PutChunk(std::vector<uint8_t>& out, uint32_t id, const std::vector<uint8_t>& body)
{
    PutLe32(out, id);
    PutLe32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1)
        out.push_back(0);
}

bool ReadAt(HANDLE file, uint64_t at, void* buffer, DWORD bytes)
{
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(at);
    DWORD got = 0;
    return SetFilePointerEx(file, li, nullptr, FILE_BEGIN) && ReadFile(file, buffer, bytes, &got, nullptr) && got == bytes;
}

// Writes in pieces of at most 1 MiB. With 0 bytes it succeeds without touching the pointer, which
// Media_WriteMarkers relies on when its tail is empty.
bool WriteAll(HANDLE file, const void* data, size_t bytes)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (bytes) {
        const DWORD n = bytes > 0x100000 ? 0x100000u : static_cast<DWORD>(bytes);
        DWORD wrote = 0;
        if (!WriteFile(file, p, n, &wrote, nullptr) || wrote != n)
            return false;
        p += n;
        bytes -= n;
    }
    return true;
}

// Whether the file is a RIFF WAVE file, and its size.
bool IsWave(HANDLE file, uint64_t* size)
{
    LARGE_INTEGER li = {};
    uint8_t head[12];
    if (!GetFileSizeEx(file, &li) || li.QuadPart < 12 || !ReadAt(file, 0, head, 12))
        return false;
    *size = static_cast<uint64_t>(li.QuadPart);
    uint32_t riff, wave;
    memcpy(&riff, head, 4);
    memcpy(&wave, head + 8, 4);
    return riff == FourCc('R', 'I', 'F', 'F') && wave == FourCc('W', 'A', 'V', 'E');
}

} // namespace

// True is no promise that writing will work: this opens the file while allowing other writers,
// whereas Media_WriteMarkers does not, and it does not try to create the temporary file.
bool Media_CanWriteMarkers(const tMEDIA* media)
{
    if (!media || (media->dwFlags & (MEDIAF_OFFLINE | MEDIAF_META)))
        return false;
    const DWORD attributes = GetFileAttributesW(media->szPath);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    HANDLE file = CreateFileW(media->szPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    uint64_t size = 0;
    const bool wave = IsWave(file, &size);
    CloseHandle(file);
    return wave;
}

// The new content is built in a temporary file beside the original, which is replaced only once
// everything has been written; a failure before that leaves the original as it was. The items
// replace the file's old markers, so a count of 0 removes them.
NKRESULT Media_WriteMarkers(const tMEDIA* media, const tMEDIAMARKER* items, int32_t count)
{
    if (!media || count < 0 || (count && !items))
        return NK_E_INVALIDARG;
    const std::wstring path = media->szPath;
    HANDLE in = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    uint64_t size = 0;
    // RIFF sizes are 32-bit, so a larger file is refused before any output is created.
    if (!IsWave(in, &size) || size > 0xFFFFFFFFull) {
        CloseHandle(in);
        return NK_E_FAIL;
    }
    const std::wstring temp = path + L".markers.tmp";
    HANDLE out = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        CloseHandle(in);
        return HRESULT_FROM_WIN32(GetLastError());
    }
    bool ok = WriteAll(out, "RIFF\0\0\0\0WAVE", 12);
    // The RIFF size leaves out the first 8 bytes of the file, so counting starts with the 4 bytes
    // of 'WAVE'. The size field is zero for now and is filled in at the end.
    uint64_t written = 4;
    uint32_t rate = 0, frameBytes = 0;
    uint64_t frames = 0;
    std::vector<uint8_t> buffer(0x10000);
    // Every chunk but the old cue points and their labels is copied as it is.
    for (uint64_t at = 12; ok && at + 8 <= size;) {
        uint8_t head[8];
        if (!ReadAt(in, at, head, 8))
            break;
        uint32_t id, bytes;
        memcpy(&id, head, 4);
        memcpy(&bytes, head + 4, 4);
        // Taken from the stated size before it is cut below, so a chunk that runs past the end
        // also ends the loop. In a file of 1000 bytes, a chunk at 900 claiming 500 is copied with
        // the 92 bytes that are there, and the next position is 1408.
        const uint64_t padded = bytes + (bytes & 1u);
        if (at + 8 + bytes > size)
            bytes = static_cast<uint32_t>(size - at - 8);
        bool skip = id == FourCc('c', 'u', 'e', ' ');
        // LIST chunks come in several types; only 'adtl', which holds the cue labels, is dropped,
        // and others such as 'INFO' are copied.
        if (id == FourCc('L', 'I', 'S', 'T') && bytes >= 4) {
            uint32_t type = 0;
            ok = ReadAt(in, at + 8, &type, 4);
            skip = type == FourCc('a', 'd', 't', 'l');
        }
        if (id == FourCc('f', 'm', 't', ' ') && bytes >= 16) {
            uint8_t fmt[16];
            ok = ReadAt(in, at + 8, fmt, 16);
            memcpy(&rate, fmt + 4, 4);
            uint16_t align = 0;
            memcpy(&align, fmt + 12, 2);
            frameBytes = align;
        }
        // This depends on the 'fmt ' chunk coming before 'data', as it does in WAV files: 176400
        // bytes at 4 bytes a frame are 44100 frames.
        if (id == FourCc('d', 'a', 't', 'a') && frameBytes)
            frames = bytes / frameBytes;
        if (!skip && ok) {
            // The size is written anew rather than copied with the header, because it may have
            // been cut to what the file really holds.
            ok = WriteAll(out, head, 4);
            const uint32_t kept = bytes;
            ok = ok && WriteAll(out, &kept, 4);
            for (uint64_t done = 0; ok && done < bytes;) {
                const DWORD n = static_cast<DWORD>(std::min<uint64_t>(buffer.size(), bytes - done));
                ok = ReadAt(in, at + 8 + done, buffer.data(), n) && WriteAll(out, buffer.data(), n);
                done += n;
            }
            if (ok && (bytes & 1u))
                ok = WriteAll(out, "", 1);
            written += 8 + bytes + (bytes & 1u);
        }
        at += 8 + padded;
    }
    CloseHandle(in);
    if (ok && count > 0 && rate) {
        std::vector<uint8_t> cue, adtl;
        // Holds the place of the cue count, which is known only after the loop because items
        // beyond the audio are left out.
        PutLe32(cue, 0);
        PutLe32(adtl, FourCc('a', 'd', 't', 'l'));
        uint32_t kept = 0;
        for (int32_t i = 0; i < count; ++i) {
            const tMEDIAMARKER& m = items[i];
            // Converts 100 ns units to a sample position: 5000000 at 44100 Hz is 22050. Times
            // before 0 go to sample 0.
            const uint64_t sample = m.tStart > 0 ? static_cast<uint64_t>((m.tStart * static_cast<double>(rate)) / 1e7 + 0.5) : 0;
            // A marker exactly at the end of the audio is still accepted. This test also keeps
            // frames - sample below from wrapping.
            if (sample > frames || sample > 0xFFFFFFFFull)
                continue;
            const uint32_t idNumber = ++kept;
            // A cue point takes 24 bytes: id, position, the chunk it refers to, chunk start, block
            // start and sample offset. The ids run from 1 without gaps and tie the labels and
            // region lengths below to their points.
            PutLe32(cue, idNumber);
            PutLe32(cue, static_cast<uint32_t>(sample));
            PutLe32(cue, FourCc('d', 'a', 't', 'a'));
            PutLe32(cue, 0);
            PutLe32(cue, 0);
            PutLe32(cue, static_cast<uint32_t>(sample));
            if (m.szName[0]) {
                // The buffer is zeroed and its last byte is withheld from the conversion, so
                // strlen finds an end even if the name did not fit.
                char name[MEDIAMARKER_NAME_CHARS * 2] = {};
                WideCharToMultiByte(CP_ACP, 0, m.szName, -1, name, static_cast<int>(sizeof(name)) - 1, nullptr, nullptr);
                std::vector<uint8_t> labl;
                PutLe32(labl, idNumber);
                labl.insert(labl.end(), name, name + strlen(name) + 1);
                PutChunk(adtl, FourCc('l', 'a', 'b', 'l'), labl);
            }
            if ((m.dwFlags & MEDIAMARKER_REGION) && m.tLength > 0) {
                uint64_t length = static_cast<uint64_t>((m.tLength * static_cast<double>(rate)) / 1e7 + 0.5);
                // A region is cut at the end of the audio: with 1000 frames, one at 900 of length
                // 300 is written with length 100.
                length = std::min<uint64_t>(length, frames - sample);
                std::vector<uint8_t> ltxt;
                PutLe32(ltxt, idNumber);
                PutLe32(ltxt, static_cast<uint32_t>(length));
                PutLe32(ltxt, FourCc('r', 'g', 'n', ' '));
                for (int k = 0; k < 8; ++k)
                    ltxt.push_back(0);
                PutChunk(adtl, FourCc('l', 't', 'x', 't'), ltxt);
            }
        }
        memcpy(cue.data(), &kept, 4);
        std::vector<uint8_t> tail;
        if (kept) {
            PutChunk(tail, FourCc('c', 'u', 'e', ' '), cue);
            // The first 4 bytes are just the list type, so without names or regions no LIST chunk
            // is written.
            if (adtl.size() > 4)
                PutChunk(tail, FourCc('L', 'I', 'S', 'T'), adtl);
        }
        ok = WriteAll(out, tail.data(), tail.size());
        written += tail.size();
    }
    if (ok && written <= 0xFFFFFFFFull) {
        const uint32_t riffSize = static_cast<uint32_t>(written);
        LARGE_INTEGER li;
        li.QuadPart = 4;
        ok = SetFilePointerEx(out, li, nullptr, FILE_BEGIN) && WriteAll(out, &riffSize, 4);
    }
    // Flushed so that the new data is on disk before it takes the original's place. The handle,
    // opened without sharing, then has to be closed before the file can be moved.
    ok = ok && FlushFileBuffers(out);
    CloseHandle(out);
    if (ok)
        return NkFile_ReplaceWith(temp.c_str(), path.c_str());
    // Fetched before DeleteFileW, which may overwrite it. A short read or write can fail without
    // setting a system error, hence the general failure code for 0.
    const DWORD error = GetLastError();
    DeleteFileW(temp.c_str());
    return error ? HRESULT_FROM_WIN32(error) : NK_E_FAIL;
}
