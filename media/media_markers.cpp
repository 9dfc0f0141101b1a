// Markers and regions stored in media files: the marker stream a file's metadata object hands
// out, read into marker lists, region lookups by name and by range, and a media's snap points.
// The stream comes from the file: every count and size in it is bounded by what is left of it.
#include "media/media.h"

#include "nkfileio.h"

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

namespace {

const uint32_t kHeaderBytes = 12;
const uint32_t kEntryBytes = 28;
const uint32_t kMaxVersion = 100;
// A name beyond this is damage, not a name.
const uint32_t kMaxNameBytes = 65536;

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
    std::vector<uint8_t> nameBytes;
};

// Reads an entry's name of the given byte size: what fits the name field is kept (cut on a
// whole character), and, when asked, every byte for a copy.
bool ReadName(IStream* stream, uint32_t size, tENTRY* e, bool keepBytes)
{
    e->name[0] = 0;
    if (size > kMaxNameBytes)
        return false;
    uint32_t keep = size / 2 < MEDIAMARKER_NAME_CHARS - 1 ? size / 2 : MEDIAMARKER_NAME_CHARS - 1;
    if (keepBytes) {
        e->nameBytes.resize(size);
        if (size && !ReadExact(stream, e->nameBytes.data(), size))
            return false;
        memcpy(e->name, e->nameBytes.data(), keep * 2);
    } else {
        if (keep && !ReadExact(stream, e->name, keep * 2))
            return false;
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
    uint8_t head[kHeaderBytes];
    if (!ReadExact(stream, head, kHeaderBytes))
        return false;
    uint32_t headerSize = Le32(head), version = Le32(head + 4), count = Le32(head + 8);
    if (headerSize < kHeaderBytes || version > kMaxVersion || !Skip(stream, headerSize - kHeaderBytes))
        return false;
    tENTRY e;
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
    double frames = floor(static_cast<double>(time) * rate * 1e-7 + 0.5);
    int64_t snapped = static_cast<int64_t>(floor(frames / rate * 1e7 + 0.5));
    int64_t d = snapped - time;
    return d >= -tolerance && d <= tolerance ? snapped : time;
}

// The marker stream of a media's file; 1 when the file keeps none.
NKRESULT OpenMarkerStream(tMEDIA* media, IStream** out)
{
    *out = nullptr;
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

int CompareSnapPoints(const tMEDIASNAPPOINT& a, const tMEDIASNAPPOINT& b)
{
    return a.tTime < b.tTime;
}

} // namespace

NKRESULT Media_ReadMarkerList(IStream* stream, tNKLIST* list, IStream* copy, int withMarkers, double frameRate,
                              int64_t tolerance, int64_t rangeStart, int64_t rangeLength, int64_t offset, int mirror)
{
    if (!stream || !list || list->nItemSize != static_cast<int32_t>(sizeof(tMEDIAMARKER)))
        return NK_E_INVALIDARG;
    uint8_t head[kHeaderBytes];
    if (!ReadExact(stream, head, kHeaderBytes))
        return NK_E_BADDATA;
    uint32_t count = Le32(head + 8);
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
            int64_t end = SnapToFrame(start + length, frameRate, tolerance);
            start = SnapToFrame(start, frameRate, tolerance);
            length = e.region ? end - start : 0;
        }
        if (rangeStart >= 0) {
            if (start < rangeStart)
                continue;
            if (rangeLength > 0) {
                int64_t rangeEnd = rangeStart + rangeLength;
                if (start >= rangeEnd || (e.region && start + length > rangeEnd))
                    continue;
            }
        }
        if (mirror)
            start = e.region ? -(start + length) : -start;
        start += offset;
        tMEDIAMARKER m = {};
        m.tStart = start;
        m.tLength = length;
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
    if (copy && kept < count) {
        // The copy's header counts what it holds.
        ULARGE_INTEGER endAt = {};
        LARGE_INTEGER zero = {}, at = {};
        at.QuadPart = static_cast<LONGLONG>(headerAt.QuadPart + 8);
        if (FAILED(copy->Seek(zero, STREAM_SEEK_CUR, &endAt)) || FAILED(copy->Seek(at, STREAM_SEEK_SET, nullptr)) ||
            !WriteExact(copy, &kept, 4))
            return NK_E_WRITEFAILED;
        at.QuadPart = static_cast<LONGLONG>(endAt.QuadPart);
        copy->Seek(at, STREAM_SEEK_SET, nullptr);
    }
    return NK_S_OK;
}

NKRESULT Media_GetMarkers(tMEDIA* media, tNKLIST* list, int withMarkers)
{
    if (!media || !list)
        return NK_E_POINTER;
    NkList_DeleteList(list, 0, -1, 0);
    IStream* stream = nullptr;
    NKRESULT hr = OpenMarkerStream(media, &stream);
    if (NK_FAILED(hr))
        return NK_E_FAIL;
    if (hr != NK_S_OK)
        return NK_S_OK;
    double rate = FirstVideoRate(media);
    hr = Media_ReadMarkerList(stream, list, nullptr, withMarkers, rate, rate > 0.0 ? Media_RegionTolerance(media) : 0,
                              -1, 0, 0, 0);
    stream->Release();
    return hr;
}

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
                if (!e.region || e.start - start < -tolerance || e.start - start > tolerance ||
                    e.length - length < -tolerance || e.length - length > tolerance)
                    return false;
                wcsncpy(buffer, e.name, static_cast<size_t>(capacity) - 1);
                buffer[capacity - 1] = 0;
                return true;
            });
            stream->Release();
            if (found)
                return NK_S_OK;
        }
    }
    if (!fallback)
        return NK_S_FALSE;
    Media_GetName(media, buffer, capacity, 5);
    return NK_S_OK;
}
