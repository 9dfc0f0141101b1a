// WAV files: RIFF "WAVE" with a "fmt " and a "data" chunk, optional "LIST"/"INFO" texts, cue
// points with their labels as markers and regions, and a "loop" chunk with a loop's beats and tempo.
#include "platform/fileio/fio_internal.h"

#include <string.h>

#include <vector>

namespace fio {

namespace {

inline uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t Id(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

const int32_t kMaxItems = 64;
const uint32_t kMaxItemBytes = 4096;

const uint32_t kMaxCues = 4096;

int Sniff(const uint8_t* head, uint32_t size)
{
    return size >= 12 && Le32(head) == Id('R', 'I', 'F', 'F') && Le32(head + 8) == Id('W', 'A', 'V', 'E');
}

// Walks the sub-chunks of a list body: calls fn(id, body offset, size) for each whole one, until fn
// answers false, a header cannot be read or a size runs past the list's end.
template <class F>
void ForEachSubChunk(HANDLE file, uint64_t offset, uint64_t end, F fn)
{
    uint8_t hdr[8];
    while (offset + 8 <= end) {
        if (!File_ReadAt(file, offset, hdr, 8))
            return;
        uint32_t id = Le32(hdr);
        uint64_t size = Le32(hdr + 4);
        uint64_t body = offset + 8;
        if (size > end - body || !fn(id, body, size))
            return;
        offset = body + size + (size & 1);
    }
}

// The texts of a "LIST" chunk of type "INFO": each an id, a size and an 8-bit text.
void ReadInfoList(HANDLE file, uint64_t offset, uint64_t end, tPCMFILEINFO* info)
{
    ForEachSubChunk(file, offset, end, [&](uint32_t id, uint64_t body, uint64_t size) {
        if (info->itemCount >= kMaxItems)
            return false;
        if (size > 0 && size <= kMaxItemBytes) {
            char text[kMaxItemBytes + 1];
            if (!File_ReadAt(file, body, text, static_cast<uint32_t>(size)))
                return false;
            text[size] = 0;
            int wide = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
            wchar_t* w = wide > 0 ? new (std::nothrow) wchar_t[wide] : nullptr;
            if (w && MultiByteToWideChar(CP_ACP, 0, text, -1, w, wide) > 0) {
                if (!info->items)
                    info->items = new (std::nothrow) tFIOINFOITEM[kMaxItems];
                if (!info->items) {
                    delete[] w;
                    return false;
                }
                info->items[info->itemCount].fourcc = id;
                info->items[info->itemCount].text = w;
                ++info->itemCount;
            } else {
                delete[] w;
            }
        }
        return true;
    });
}

// Cue points and their labels: a "cue " chunk gives each point's id and sample, a LIST of type
// "adtl" its name ("labl") and, for a region, its length ("ltxt").
struct tCUES {
    struct tCUE {
        uint32_t id;
        uint32_t sample;
    };
    std::vector<tCUE> points;
    std::vector<tFIOMARKER> labels;  // by id, in the order met: position holds the id

    const tFIOMARKER* Find(uint32_t id) const
    {
        for (const tFIOMARKER& m : labels)
            if (m.position == id)
                return &m;
        return nullptr;
    }
    // The label of an id, added when it is new (null once the labels are full).
    tFIOMARKER* Label(uint32_t id)
    {
        if (const tFIOMARKER* m = Find(id))
            return const_cast<tFIOMARKER*>(m);
        if (labels.size() >= kMaxCues)
            return nullptr;
        labels.push_back(tFIOMARKER{id, 0, false, {}});
        return &labels.back();
    }
};

void ReadCueChunk(HANDLE file, uint64_t body, uint64_t size, tCUES* cues)
{
    uint8_t head[4];
    if (size < 4 || !File_ReadAt(file, body, head, 4))
        return;
    uint64_t count = Le32(head);
    if (count > (size - 4) / 24)
        count = (size - 4) / 24;
    // Every cue chunk of the file adds to the same points: together they keep to the bound.
    if (count > kMaxCues - cues->points.size())
        count = kMaxCues - cues->points.size();
    std::vector<uint8_t> points(static_cast<size_t>(count) * 24);
    if (count && !File_ReadAt(file, body + 4, points.data(), static_cast<uint32_t>(points.size())))
        return;
    for (uint64_t i = 0; i < count; ++i)
        cues->points.push_back({Le32(&points[i * 24]), Le32(&points[i * 24 + 20])});
}

void ReadLabelList(HANDLE file, uint64_t offset, uint64_t end, tCUES* cues)
{
    ForEachSubChunk(file, offset, end, [&](uint32_t id, uint64_t body, uint64_t size) {
        uint8_t item[8 + FIO_MARKER_NAME_CHARS];
        uint32_t n = size < sizeof(item) ? static_cast<uint32_t>(size) : static_cast<uint32_t>(sizeof(item));
        if ((id == Id('l', 'a', 'b', 'l') && n >= 4) || (id == Id('l', 't', 'x', 't') && n >= 8)) {
            if (!File_ReadAt(file, body, item, n))
                return false;
            tFIOMARKER* m = cues->Label(Le32(item));
            if (m && id == Id('l', 'a', 'b', 'l')) {
                char text[FIO_MARKER_NAME_CHARS] = {};
                memcpy(text, item + 4, n - 4 < FIO_MARKER_NAME_CHARS - 1 ? n - 4 : FIO_MARKER_NAME_CHARS - 1);
                MultiByteToWideChar(CP_ACP, 0, text, -1, m->name, FIO_MARKER_NAME_CHARS);
                m->name[FIO_MARKER_NAME_CHARS - 1] = 0;
            } else if (m) {
                m->length = Le32(item + 4);
                m->region = m->length > 0;
            }
        }
        return true;
    });
}

// The marker stream of the cue points, in their order in the file.
void BuildMarkers(const tCUES& cues, tPCMFILEINFO* info)
{
    if (cues.points.empty() || !info->format.Format.nSamplesPerSec)
        return;
    std::vector<tFIOMARKER> markers;
    for (const tCUES::tCUE& p : cues.points) {
        tFIOMARKER m = {p.sample, 0, false, {}};
        if (const tFIOMARKER* l = cues.Find(p.id)) {
            m.length = l->length;
            m.region = l->region;
            memcpy(m.name, l->name, sizeof(m.name));
        }
        markers.push_back(m);
    }
    Markers_Build(markers.data(), static_cast<int32_t>(markers.size()), info->format.Format.nSamplesPerSec,
                  &info->markers, &info->cbMarkers);
}

// The cue points and labels of the file as it is now, in place of those read before.
void RescanMarkers(HANDLE file, tPCMFILEINFO* info)
{
    tCUES cues;
    const uint64_t fileSize = File_GetSize(file);
    uint8_t head[12];
    if (fileSize < 12 || !File_ReadAt(file, 0, head, 12) || !Sniff(head, 12))
        return;
    uint64_t end = 8 + static_cast<uint64_t>(Le32(head + 4));
    if (end > fileSize || end < 12)
        end = fileSize;
    uint8_t hdr[8];
    for (uint64_t offset = 12; offset + 8 <= end;) {
        if (!File_ReadAt(file, offset, hdr, 8))
            return;
        const uint32_t id = Le32(hdr);
        const uint64_t size = Le32(hdr + 4);
        const uint64_t body = offset + 8;
        if (id == Id('L', 'I', 'S', 'T') && size >= 4 && size <= end - body) {
            uint8_t type[4] = {};
            if (File_ReadAt(file, body, type, 4) && Le32(type) == Id('a', 'd', 't', 'l'))
                ReadLabelList(file, body + 4, body + size, &cues);
        } else if (id == Id('c', 'u', 'e', ' ') && size <= end - body) {
            ReadCueChunk(file, body, size, &cues);
        }
        if (size > end - body)
            break;
        offset = body + size + (size & 1);
    }
    delete[] info->markers;
    info->markers = nullptr;
    info->cbMarkers = 0;
    BuildMarkers(cues, info);
}

HRESULT Open(HANDLE file, const wchar_t* path, const tFIOOPENOPTIONS& options, INkFileReader** out)
{
    *out = nullptr;
    tPCMSCAN scan = {};
    tCUES cues;
    uint64_t fileSize = File_GetSize(file);
    uint8_t head[12];
    if (fileSize < 12 || !File_ReadAt(file, 0, head, 12) || !Sniff(head, 12)) {
        CloseHandle(file);
        return NKFIO_E_BADDATA;
    }
    // The RIFF size may be wrong in files that were not closed properly: the file's end bounds it.
    uint64_t end = 8 + static_cast<uint64_t>(Le32(head + 4));
    if (end > fileSize || end < 12)
        end = fileSize;
    uint64_t offset = 12;
    uint8_t hdr[8];
    HRESULT hr = S_OK;
    while (offset + 8 <= end) {
        if (!File_ReadAt(file, offset, hdr, 8)) {
            hr = NKFIO_E_BADDATA;
            break;
        }
        uint32_t id = Le32(hdr);
        uint64_t size = Le32(hdr + 4);
        uint64_t body = offset + 8;
        if (id == Id('f', 'm', 't', ' ') && !scan.haveFormat) {
            hr = PcmScan_ReadFormat(&scan, file, body, size, end);
            if (FAILED(hr))
                break;
        } else if (id == Id('d', 'a', 't', 'a') && !scan.haveData) {
            PcmScan_SetData(&scan, body, size, fileSize);
        } else if (id == Id('f', 'a', 'c', 't') && size >= 4 && size <= end - body && !scan.haveFact) {
            uint8_t frames[4];
            if (File_ReadAt(file, body, frames, 4)) {
                scan.haveFact = true;
                scan.factFrames = Le32(frames);
            }
        } else if (id == Id('L', 'I', 'S', 'T') && size >= 4 && size <= end - body) {
            uint8_t type[4] = {};
            if (File_ReadAt(file, body, type, 4) && Le32(type) == Id('I', 'N', 'F', 'O'))
                ReadInfoList(file, body + 4, body + size, &scan.info);
            else if (Le32(type) == Id('a', 'd', 't', 'l'))
                ReadLabelList(file, body + 4, body + size, &cues);
        } else if (id == Id('c', 'u', 'e', ' ') && size <= end - body) {
            ReadCueChunk(file, body, size, &cues);
        } else if (id == Id('l', 'o', 'o', 'p') && size >= FIO_LOOPINFO_BYTES && size <= end - body
                   && !scan.info.hasLoop) {
            scan.info.hasLoop = File_ReadAt(file, body, scan.info.loop, FIO_LOOPINFO_BYTES);
        }
        if (size > end - body)
            break;
        offset = body + size + (size & 1);
    }
    if (SUCCEEDED(hr) && scan.haveFormat)
        BuildMarkers(cues, &scan.info);
    scan.info.rescanMarkers = RescanMarkers;
    return PcmScan_Finish(&scan, hr, file, path, L"Wave", options, out);
}

} // namespace

const tFIOREADERDESC g_WavReaderDesc = {
    L"Wave",
    L"*.wav;*.wave;*.bwf",
    {0x1C3E6E50, 0x4A2B, 0x4D8F, {0x9B, 0x61, 0x3C, 0x0A, 0x72, 0xE4, 0x15, 0xD9}},
    Sniff,
    Open,
};

} // namespace fio
