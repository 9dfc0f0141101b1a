// The walk over an AVI file: its headers, its RIFFs (the first, then "AVIX" ones for files past
// about a gigabyte), and where each stream's chunks lie. The super index ("indx") with its standard
// indexes ("ix##") names them for every RIFF; without it the old-style index ("idx1") names those
// of the first RIFF; a RIFF no index covers is walked chunk by chunk. Whatever a header or an index
// claims is checked against the file: what lies past its end is not taken, and the file counts as
// read in part.
#include "platform/fileio/fio_avi.h"

#include <vfw.h>

#include <string.h>

#include <algorithm>

namespace fio {

namespace {

const uint32_t kMaxChunksPerTrack = 4 * 1024 * 1024;
const int32_t kMaxStreams = 100;          // chunk ids name streams with two digits
const size_t kMaxSegments = 4096;         // RIFFs of one file
const uint32_t kMaxSuperEntries = 65536;
const uint32_t kEntriesPerRead = 65536;   // index entries read at a time
const int32_t kMaxListDepth = 8;
const uint32_t kMaxFormatBytes = 65536;
const uint32_t kVerifySamples = 32;       // chunk headers checked against an index per stream
// OpenDML's index types.
const uint8_t kIndexOfIndexes = 0x00;
const uint8_t kIndexOfChunks = 0x01;

inline uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t Le64(const uint8_t* p)
{
    return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}

constexpr uint32_t Cc(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

constexpr uint32_t kVids = Cc('v', 'i', 'd', 's');
constexpr uint32_t kAuds = Cc('a', 'u', 'd', 's');

// The stream number of a data chunk id ("00dc", "01wb"), -1 for any other id.
int32_t ChunkStream(uint32_t id)
{
    const uint32_t a = id & 0xFF, b = (id >> 8) & 0xFF;
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return static_cast<int32_t>((a - '0') * 10 + (b - '0'));
}

// True for the data kinds of a stream type: frames ("db", "dc") or samples ("wb").
bool KindFits(uint32_t id, uint32_t streamType)
{
    const uint32_t kind = id >> 16;
    if (streamType == kVids)
        return kind == (Cc(0, 0, 'd', 'b') >> 16) || kind == (Cc(0, 0, 'd', 'c') >> 16);
    if (streamType == kAuds)
        return kind == (Cc(0, 0, 'w', 'b') >> 16);
    return false;
}

// A chunk id that a writer could have written: four printable characters.
bool Plausible(uint32_t id)
{
    for (int i = 0; i < 4; ++i) {
        const uint32_t c = (id >> (8 * i)) & 0xFF;
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// A chunk header of a run of chunks: its id, size and where its body starts.
struct tCHUNKHDR {
    uint32_t id;
    uint32_t size;
    uint64_t body;
    uint64_t Next() const { return body + size + (size & 1); }
};

// The header at p of a run that ends at end; false at the run's end or when it cannot be read.
bool ReadChunkHeader(HANDLE file, uint64_t p, uint64_t end, tCHUNKHDR* c)
{
    uint8_t ck[8];
    if (p + 8 > end || !File_ReadAt(file, p, ck, 8))
        return false;
    c->id = Le32(ck);
    c->size = Le32(ck + 4);
    c->body = p + 8;
    return true;
}

// The type of a LIST chunk whose body holds one (0 otherwise).
uint32_t ListType(HANDLE file, const tCHUNKHDR& c, uint64_t bodyEnd)
{
    uint8_t type[4];
    if (c.id != Cc('L', 'I', 'S', 'T') || bodyEnd - c.body < 4 || !File_ReadAt(file, c.body, type, 4))
        return 0;
    return Le32(type);
}

// One RIFF's movi list.
struct tSEGMENT {
    uint64_t list;   // offset of the list's type word
    uint64_t end;
};

// One strl list as the headers give it.
struct tSTREAMHDR {
    uint32_t type = 0;
    uint32_t handler = 0;
    uint32_t scale = 0, rate = 0;
    uint32_t start = 0;          // in the stream's own units (scale / rate seconds)
    std::vector<uint8_t> format;
    bool hasIndx = false;
    uint64_t indxBody = 0;
    uint32_t indxSize = 0;
    std::vector<tAVICHUNK> chunks;
    std::vector<bool> covered;   // by segment: an index named this stream's chunks there
    bool full = false;           // kMaxChunksPerTrack reached
};

struct tWALK {
    HANDLE file;
    uint64_t fileSize;
    std::vector<tSTREAMHDR> streams;
    std::vector<tSEGMENT> segments;
    bool hasHeaders = false;
    bool hasIdx1 = false;
    uint64_t idx1Body = 0, idx1Size = 0;
    uint32_t avihMicroSec = 0;
    bool partial = false;
};

void AddChunk(tWALK* w, tSTREAMHDR& s, uint64_t offset, uint32_t size, bool key)
{
    if (offset < 8 || offset > w->fileSize || size > w->fileSize - offset) {
        w->partial = true;   // data the file does not hold
        return;
    }
    if (s.chunks.size() >= kMaxChunksPerTrack) {
        if (!s.full)
            w->partial = true;
        s.full = true;
        return;
    }
    s.chunks.push_back({offset, size, key ? 1u : 0u});
}

// The segment whose movi list holds an offset, or -1.
int32_t SegmentOf(const tWALK* w, uint64_t offset)
{
    for (size_t i = 0; i < w->segments.size(); ++i)
        if (offset >= w->segments[i].list && offset < w->segments[i].end)
            return static_cast<int32_t>(i);
    return -1;
}

void ReadStreamList(tWALK* w, uint64_t from, uint64_t end)
{
    tSTREAMHDR s;
    tCHUNKHDR c;
    for (uint64_t p = from; ReadChunkHeader(w->file, p, end, &c); p = c.Next()) {
        if (c.size > end - c.body) {
            w->partial = true;
            break;
        }
        if (c.id == Cc('s', 't', 'r', 'h') && c.size >= 48) {
            uint8_t strh[48];
            if (!File_ReadAt(w->file, c.body, strh, 48))
                break;
            s.type = Le32(strh);
            s.handler = Le32(strh + 4);
            s.scale = Le32(strh + 20);
            s.rate = Le32(strh + 24);
            s.start = Le32(strh + 28);
        } else if (c.id == Cc('s', 't', 'r', 'f') && c.size <= kMaxFormatBytes && s.format.empty()) {
            s.format.resize(c.size);
            if (c.size && !File_ReadAt(w->file, c.body, s.format.data(), c.size))
                s.format.clear();
        } else if (c.id == Cc('i', 'n', 'd', 'x') && c.size >= 24) {
            s.hasIndx = true;
            s.indxBody = c.body;
            s.indxSize = c.size;
        }
    }
    if (w->streams.size() < static_cast<size_t>(kMaxStreams))
        w->streams.push_back(std::move(s));
}

// The chunks of one RIFF from its start (after the form type) to its end. Only the first RIFF has
// headers and an old-style index.
void WalkRiff(tWALK* w, uint64_t from, uint64_t end, bool first, int32_t depth)
{
    tCHUNKHDR c;
    for (uint64_t p = from; ReadChunkHeader(w->file, p, end, &c); p = c.Next()) {
        uint64_t bodyEnd = c.body + c.size;
        if (bodyEnd > end) {
            w->partial = true;   // cut short: what it holds up to the end still counts
            bodyEnd = end;
        }
        const uint32_t type = ListType(w->file, c, bodyEnd);
        if (type == Cc('h', 'd', 'r', 'l') && first && depth == 0) {
            w->hasHeaders = true;
            WalkRiff(w, c.body + 4, bodyEnd, first, depth + 1);
        } else if (type == Cc('s', 't', 'r', 'l') && first && depth == 1) {
            ReadStreamList(w, c.body + 4, bodyEnd);
        } else if (type == Cc('m', 'o', 'v', 'i') && depth == 0) {
            if (w->segments.size() < kMaxSegments)
                w->segments.push_back({c.body, bodyEnd});
            else
                w->partial = true;
        } else if (c.id == Cc('a', 'v', 'i', 'h') && depth == 1 && c.size >= 4) {
            uint8_t v[4];
            if (File_ReadAt(w->file, c.body, v, 4))
                w->avihMicroSec = Le32(v);
        } else if (c.id == Cc('i', 'd', 'x', '1') && first && depth == 0) {
            w->hasIdx1 = bodyEnd == c.body + c.size;   // an index cut short is not trusted to cover the RIFF
            w->idx1Body = c.body;
            w->idx1Size = bodyEnd - c.body;
        }
    }
}

// Reads count entries of bytes each from offset in pieces, calling fn(entry) for each; false when
// a read fails.
template <class F>
bool ForEachEntry(HANDLE file, uint64_t offset, uint32_t count, uint32_t bytes, F fn)
{
    std::vector<uint8_t> buffer;
    uint32_t done = 0;
    while (done < count) {
        const uint32_t n = count - done < kEntriesPerRead ? count - done : kEntriesPerRead;
        buffer.resize(static_cast<size_t>(n) * bytes);
        if (!File_ReadAt(file, offset + static_cast<uint64_t>(done) * bytes, buffer.data(),
                         static_cast<uint32_t>(buffer.size())))
            return false;
        for (uint32_t i = 0; i < n; ++i)
            fn(&buffer[static_cast<size_t>(i) * bytes]);
        done += n;
    }
    return true;
}

// The old-style index: 16-byte entries of id, flags, offset, size, for the first RIFF. Offsets
// count from the movi list's type word or, with some writers, from the file's start.
void ReadIdx1(tWALK* w)
{
    if (!w->hasIdx1 || w->segments.empty())
        return;
    const uint64_t count64 = w->idx1Size / 16;
    const uint32_t count = count64 > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(count64);
    const uint64_t movi = w->segments[0].list;
    uint64_t base = movi;
    bool decided = false;
    const bool ok = ForEachEntry(w->file, w->idx1Body, count, 16, [&](const uint8_t* e) {
        const uint32_t id = Le32(e);
        const int32_t n = ChunkStream(id);
        if (n < 0 || n >= static_cast<int32_t>(w->streams.size()))
            return;
        tSTREAMHDR& s = w->streams[static_cast<size_t>(n)];
        if (s.hasIndx || !KindFits(id, s.type))
            return;
        const uint32_t offset = Le32(e + 8), size = Le32(e + 12);
        if (!decided) {
            uint8_t at[4];
            if (!(File_ReadAt(w->file, movi + offset, at, 4) && Le32(at) == id) &&
                File_ReadAt(w->file, offset, at, 4) && Le32(at) == id)
                base = 0;
            decided = true;
        }
        AddChunk(w, s, base + offset + 8, size, (Le32(e + 4) & AVIIF_KEYFRAME) != 0);
    });
    if (!ok) {
        w->partial = true;
        return;
    }
    for (tSTREAMHDR& s : w->streams)
        if (!s.hasIndx)
            s.covered[0] = true;
}

// A standard index's body: wLongsPerEntry, sub-type, type 1, entry count, chunk id, base offset;
// then entries of a data offset from the base and a size whose top bit marks a frame that is not a
// key frame. Returns the segment it covers, or -1.
int32_t ReadStdIndex(tWALK* w, tSTREAMHDR& s, int32_t number, uint64_t body, uint64_t size)
{
    uint8_t h[24];
    if (size < 24 || !File_ReadAt(w->file, body, h, 24)) {
        w->partial = true;
        return -1;
    }
    const uint32_t longs = Le16(h), count = Le32(h + 4), chunkId = Le32(h + 8);
    const uint8_t type = h[3];
    const uint64_t base = Le64(h + 12);
    if (type != kIndexOfChunks || (longs != 2 && longs != 3) ||
        (ChunkStream(chunkId) >= 0 && ChunkStream(chunkId) != number)) {
        w->partial = true;   // not an index of this stream's chunks
        return -1;
    }
    const uint32_t entryBytes = longs * 4;
    const uint64_t room = (size - 24) / entryBytes;
    uint32_t n = count;
    if (count > room) {
        w->partial = true;   // more entries claimed than the chunk holds
        n = static_cast<uint32_t>(room);
    }
    uint64_t firstData = 0;
    bool allTaken = n == count;
    const bool ok = ForEachEntry(w->file, body + 24, n, entryBytes, [&](const uint8_t* e) {
        const uint32_t sizeWord = Le32(e + 4);
        const uint64_t data = base + Le32(e);
        const size_t before = s.chunks.size();
        AddChunk(w, s, data, sizeWord & 0x7FFFFFFFu, (sizeWord & 0x80000000u) == 0);
        if (s.chunks.size() == before)
            allTaken = false;
        else if (!firstData)
            firstData = data;
    });
    if (!ok) {
        w->partial = true;
        return -1;
    }
    // A RIFF whose index left something out is walked as well: what it really holds is found.
    return allTaken ? SegmentOf(w, firstData ? firstData : base) : -1;
}

// The stream's indx: a super index of standard indexes (16-byte entries of their offset, size and
// duration), or itself a standard index.
void ReadIndx(tWALK* w, tSTREAMHDR& s, int32_t number)
{
    uint8_t h[24];
    if (!File_ReadAt(w->file, s.indxBody, h, 24))
        return;
    const uint32_t longs = Le16(h), count = Le32(h + 4);
    const uint8_t type = h[3];
    if (type == kIndexOfChunks) {
        const int32_t seg = ReadStdIndex(w, s, number, s.indxBody, s.indxSize);
        if (seg >= 0)
            s.covered[static_cast<size_t>(seg)] = true;
        return;
    }
    if (type != kIndexOfIndexes || longs != 4 || count == 0) {
        s.hasIndx = false;   // no index this reader can use: the other ways stand in
        return;
    }
    const uint32_t room = (s.indxSize - 24) / 16;
    uint32_t n = count;
    if (n > room || n > kMaxSuperEntries) {
        w->partial = true;
        n = room < kMaxSuperEntries ? room : kMaxSuperEntries;
    }
    std::vector<uint8_t> entries(static_cast<size_t>(n) * 16);
    if (n && !File_ReadAt(w->file, s.indxBody + 24, entries.data(), n * 16)) {
        w->partial = true;
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t at = Le64(&entries[static_cast<size_t>(i) * 16]);
        uint8_t ck[8];
        if (at > w->fileSize || w->fileSize - at < 8 + 24 || !File_ReadAt(w->file, at, ck, 8)) {
            w->partial = true;   // a standard index past the end of the file
            continue;
        }
        uint64_t size = Le32(ck + 4);
        if (size > w->fileSize - at - 8) {
            w->partial = true;
            size = w->fileSize - at - 8;
        }
        const int32_t seg = ReadStdIndex(w, s, number, at + 8, size);
        if (seg >= 0)
            s.covered[static_cast<size_t>(seg)] = true;
    }
}

// Walks a movi list (and its "rec " lists) for the chunks of the streams that want it.
void ScanMovi(tWALK* w, uint64_t from, uint64_t end, const std::vector<bool>& wants, int32_t depth)
{
    tCHUNKHDR c;
    for (uint64_t p = from; ReadChunkHeader(w->file, p, end, &c); p = c.Next()) {
        if (!Plausible(c.id)) {
            w->partial = true;   // lost the chunks' thread: the rest cannot be told apart
            return;
        }
        if (c.size > end - c.body) {
            w->partial = true;   // the last chunk was cut short
            return;
        }
        if (c.id == Cc('L', 'I', 'S', 'T')) {
            if (depth < kMaxListDepth && ListType(w->file, c, c.body + c.size) == Cc('r', 'e', 'c', ' '))
                ScanMovi(w, c.body + 4, c.body + c.size, wants, depth + 1);
            continue;
        }
        const int32_t n = ChunkStream(c.id);
        if (n >= 0 && n < static_cast<int32_t>(wants.size()) && wants[static_cast<size_t>(n)]) {
            tSTREAMHDR& s = w->streams[static_cast<size_t>(n)];
            if (KindFits(c.id, s.type))
                AddChunk(w, s, c.body, c.size, true);
        }
    }
}

// Checks a few chunk headers an index named (all of them when one is wrong, then dropping the
// wrong ones).
void VerifyChunks(tWALK* w, tSTREAMHDR& s, const tAVITRACK& track)
{
    const size_t n = s.chunks.size();
    if (!n)
        return;
    auto fits = [&](const tAVICHUNK& c) {
        uint8_t h[8];
        return File_ReadAt(w->file, c.offset - 8, h, 8) && AviChunk_HeaderFits(h, track, c.size);
    };
    const size_t samples = n < kVerifySamples ? n : kVerifySamples;
    bool allFit = true;
    for (size_t k = 0; k < samples && allFit; ++k)
        allFit = fits(s.chunks[samples > 1 ? k * (n - 1) / (samples - 1) : 0]);
    if (allFit)
        return;
    w->partial = true;
    s.chunks.erase(std::remove_if(s.chunks.begin(), s.chunks.end(), [&](const tAVICHUNK& c) { return !fits(c); }),
                   s.chunks.end());
}

// A video stream's frame header checked and made what the stream hands out; BADDATA for nonsense,
// NOCODEC without a decompressor.
HRESULT SetUpVideo(const tWALK* w, const tSTREAMHDR& s, tAVITRACK* t)
{
    const uint32_t size = static_cast<uint32_t>(s.format.size());
    if (size < sizeof(BITMAPINFOHEADER) || size > kVideoFormatArea)
        return NKFIO_E_BADDATA;
    memcpy(t->format, s.format.data(), size);
    t->cbFormat = size;
    t->handler = s.handler;
    t->rate = s.scale && s.rate ? static_cast<double>(s.rate) / s.scale : 0.0;
    if (!(t->rate > 0) && w->avihMicroSec)
        t->rate = 1000000.0 / w->avihMicroSec;
    if (!(t->rate > 0) || t->rate > 1000.0 || t->chunks.empty())
        return NKFIO_E_BADDATA;
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(t->format);
    const int32_t height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    if (h->biWidth < 1 || h->biWidth > kMaxVideoSide || height < 1 || height > kMaxVideoSide ||
        h->biHeight == INT32_MIN || h->biSize < sizeof(BITMAPINFOHEADER) || h->biSize > size)
        return NKFIO_E_BADDATA;
    if (static_cast<uint64_t>(Dib_RowBytes(h->biWidth, 32)) * static_cast<uint64_t>(height) > kMaxVideoFrameBytes)
        return NKFIO_E_BADDATA;
    h->biSize = sizeof(BITMAPINFOHEADER);
    if (Dib_IsPlain(h)) {
        if (h->biBitCount <= 8) {
            const uint32_t colours = h->biClrUsed ? h->biClrUsed : 256u;
            if (colours > 256 || sizeof(BITMAPINFOHEADER) + colours * 4 > size)
                return NKFIO_E_BADDATA;
        }
        if (h->biCompression == BI_BITFIELDS && size < sizeof(BITMAPINFOHEADER) + 12)
            return NKFIO_E_BADDATA;
        t->frameBytes = Dib_RowBytes(h->biWidth, h->biBitCount) * static_cast<uint32_t>(height);
        h->biSizeImage = t->frameBytes;
        // A stated frame size that no chunk of the file can hold is refused here.
        for (const tAVICHUNK& c : t->chunks)
            if (c.size >= t->frameBytes)
                return S_OK;
        return NKFIO_E_BADDATA;
    }
    if (h->biHeight < 0)
        return NKFIO_E_BADDATA;   // compressed frames have no row order of their own
    BITMAPINFOHEADER want;
    Dib_Make32(&want, h->biWidth, height);
    HIC hic = ICLocate(ICTYPE_VIDEO, t->handler, h, &want, ICMODE_DECOMPRESS);
    if (!hic)
        hic = ICLocate(ICTYPE_VIDEO, h->biCompression, h, &want, ICMODE_DECOMPRESS);
    if (!hic)
        return NKFIO_E_NOCODEC;
    ICClose(hic);
    return S_OK;
}

// The stream's bytes from pos on, across its chunks.
struct tTRACKDATA {
    HANDLE file;
    const tAVITRACK* track;
};

HRESULT ReadTrackData(void* context, uint64_t pos, uint32_t bytes, uint8_t* into)
{
    const tTRACKDATA* d = static_cast<const tTRACKDATA*>(context);
    const std::vector<uint64_t>& before = d->track->before;
    const std::vector<tAVICHUNK>& chunks = d->track->chunks;
    size_t i = static_cast<size_t>(std::upper_bound(before.begin(), before.end(), pos) - before.begin());
    if (i == 0)
        return NKFIO_E_BADDATA;
    for (--i; bytes; ++i) {
        if (i >= chunks.size() || pos - before[i] > chunks[i].size)
            return NKFIO_E_BADDATA;
        const uint64_t within = pos - before[i];
        const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(chunks[i].size - within, bytes));
        if (take && !File_ReadAt(d->file, chunks[i].offset + within, into, take))
            return NKFIO_E_BADDATA;
        into += take;
        pos += take;
        bytes -= take;
    }
    return S_OK;
}

// An audio stream's format checked; its samples counted. NOCODEC for a compressed format no
// installed codec decodes block by block (or, for MPEG audio, frame by frame).
HRESULT SetUpAudio(HANDLE file, const tSTREAMHDR& s, tAVITRACK* t)
{
    tPCMFILEINFO info = {};
    if (s.format.size() < 16 ||
        FAILED(PcmInfo_SetFormat(&info, s.format.data(), static_cast<uint32_t>(s.format.size()))))
        return NKFIO_E_BADDATA;
    t->wave = info.format;
    t->channelMask = info.channelMask;
    const WAVEFORMATEX& f = t->wave.Format;
    tPCMOUT plain;
    if (SUCCEEDED(PcmOut_Choose(f, nullptr, &plain))) {
        t->frames = static_cast<int64_t>(t->bytes / f.nBlockAlign);
        return S_OK;
    }
    // A codec needs the whole stored format, with all its extra bytes (an ADPCM coefficient table).
    t->codecFormat = CodecFormat_FromStored(s.format.data(), static_cast<uint32_t>(s.format.size()));
    if (MpegAudio_Is(f.wFormatTag) && t->before.size() == t->chunks.size()) {
        tTRACKDATA data = {file, t};
        HRESULT hr = MpegAudio_Index(ReadTrackData, &data, t->bytes, f, &t->mpeg);
        if (SUCCEEDED(hr))
            hr = MpegAudio_QueryCodec(t->codecFormat, &t->mpeg);
        if (FAILED(hr)) {
            t->mpeg = tMPEGAUDIOINDEX();
            return hr;
        }
        t->framesPerBlock = t->mpeg.framesPerPacket;
        t->frames = static_cast<int64_t>(t->mpeg.starts.size() - 1) * t->framesPerBlock;
        return S_OK;
    }
    uint32_t framesPerBlock = 0;
    if (FAILED(AcmBlockDecoder_Query(t->CodecFormat(), &framesPerBlock)))
        return NKFIO_E_NOCODEC;
    t->framesPerBlock = framesPerBlock;
    t->frames = static_cast<int64_t>(t->bytes / f.nBlockAlign) * framesPerBlock;
    return S_OK;
}

} // namespace

namespace {

int64_t FramesToTime(int64_t frames, double rate)
{
    return rate > 0 ? static_cast<int64_t>(static_cast<double>(frames) / rate * 10000000.0 + 0.5) : 0;
}

// A start further in than this is taken for nonsense and left out.
const double kMaxLeadSeconds = 24.0 * 3600.0;

// The frames before a stream's first chunk, from its header's start in its own units.
int64_t LeadOf(const tSTREAMHDR& s, const tAVITRACK& t)
{
    if (!s.start)
        return 0;
    if (t.type == NKFIO_STREAM_VIDEO)
        return t.rate > 0 && s.start / t.rate <= kMaxLeadSeconds ? static_cast<int64_t>(s.start) : 0;
    // Audio units are the header's own (scale / rate seconds), else the format's blocks.
    const WAVEFORMATEX& f = t.wave.Format;
    double seconds = 0;
    if (s.scale && s.rate)
        seconds = static_cast<double>(s.start) * s.scale / s.rate;
    else if (f.nAvgBytesPerSec)
        seconds = static_cast<double>(s.start) * f.nBlockAlign / f.nAvgBytesPerSec;
    if (!(seconds > 0) || seconds > kMaxLeadSeconds)
        return 0;
    return static_cast<int64_t>(seconds * f.nSamplesPerSec + 0.5);
}

} // namespace

int64_t tAVITRACK::Length() const
{
    return FramesToTime(Count(), type == NKFIO_STREAM_VIDEO ? rate : static_cast<double>(wave.Format.nSamplesPerSec));
}

int64_t tAVITRACK::LeadTime() const
{
    return FramesToTime(lead, type == NKFIO_STREAM_VIDEO ? rate : static_cast<double>(wave.Format.nSamplesPerSec));
}

bool AviChunk_HeaderFits(const uint8_t header[8], const tAVITRACK& track, uint32_t bytes)
{
    const uint32_t id = Le32(header);
    return ChunkStream(id) == track.number && KindFits(id, track.type == NKFIO_STREAM_VIDEO ? kVids : kAuds) &&
           Le32(header + 4) >= bytes;
}

HRESULT Avi_Parse(HANDLE file, tAVIFILE* out)
{
    tWALK w = {};
    w.file = file;
    w.fileSize = File_GetSize(file);
    uint8_t riff[12];
    if (w.fileSize < 12 || !File_ReadAt(file, 0, riff, 12) || Le32(riff) != Cc('R', 'I', 'F', 'F') ||
        Le32(riff + 8) != Cc('A', 'V', 'I', ' '))
        return NKFIO_E_BADDATA;
    // The first RIFF, then the AVIX RIFFs that follow it.
    uint64_t at = 0;
    bool first = true;
    while (at + 12 <= w.fileSize) {
        if (!first) {
            if (!File_ReadAt(file, at, riff, 12) || Le32(riff) != Cc('R', 'I', 'F', 'F') ||
                Le32(riff + 8) != Cc('A', 'V', 'I', 'X'))
                break;   // what follows the RIFFs is not ours to read
            if (w.segments.size() >= kMaxSegments) {
                w.partial = true;
                break;
            }
        }
        const uint64_t size = Le32(riff + 4);
        uint64_t end = at + 8 + size;
        if (end > w.fileSize) {
            w.partial = true;
            end = w.fileSize;
        }
        WalkRiff(&w, at + 12, end, first, 0);
        if (first && !w.hasHeaders)
            return NKFIO_E_BADDATA;
        first = false;
        at = at + 8 + size + (size & 1);
    }
    for (tSTREAMHDR& s : w.streams)
        s.covered.assign(w.segments.size(), false);
    // Where the chunks are: the indexes first, then a walk of every RIFF they leave out.
    for (size_t i = 0; i < w.streams.size(); ++i)
        if (w.streams[i].hasIndx && (w.streams[i].type == kVids || w.streams[i].type == kAuds))
            ReadIndx(&w, w.streams[i], static_cast<int32_t>(i));
    ReadIdx1(&w);
    for (size_t k = 0; k < w.segments.size(); ++k) {
        std::vector<bool> wants(w.streams.size(), false);
        bool any = false;
        for (size_t i = 0; i < w.streams.size(); ++i) {
            const tSTREAMHDR& s = w.streams[i];
            if ((s.type == kVids || s.type == kAuds) && !s.covered[k])
                wants[i] = any = true;
        }
        if (any)
            ScanMovi(&w, w.segments[k].list + 4, w.segments[k].end, wants, 0);
    }
    // The tracks, in the file's order.
    HRESULT firstFailure = NKFIO_E_BADDATA;
    bool anyUsable = false;
    for (size_t i = 0; i < w.streams.size(); ++i) {
        tSTREAMHDR& s = w.streams[i];
        if (s.type != kVids && s.type != kAuds)
            continue;
        std::sort(s.chunks.begin(), s.chunks.end(),
                  [](const tAVICHUNK& a, const tAVICHUNK& b) { return a.offset < b.offset; });
        s.chunks.erase(std::unique(s.chunks.begin(), s.chunks.end(),
                                   [](const tAVICHUNK& a, const tAVICHUNK& b) { return a.offset == b.offset; }),
                       s.chunks.end());
        out->tracks.emplace_back();
        tAVITRACK& t = out->tracks.back();
        t.type = s.type == kVids ? NKFIO_STREAM_VIDEO : NKFIO_STREAM_AUDIO;
        t.number = static_cast<int32_t>(i);
        VerifyChunks(&w, s, t);
        t.chunks.swap(s.chunks);
        if (t.type == NKFIO_STREAM_AUDIO) {
            t.before.reserve(t.chunks.size());
            for (const tAVICHUNK& c : t.chunks) {
                t.before.push_back(t.bytes);
                t.bytes += c.size;
            }
        } else {
            for (const tAVICHUNK& c : t.chunks)
                t.bytes += c.size;
        }
        t.usable = t.type == NKFIO_STREAM_VIDEO ? SetUpVideo(&w, s, &t) : SetUpAudio(w.file, s, &t);
        // A stream with nonsense headers or nothing to play is left out; one that needs a
        // missing codec stays, so that the media can say so.
        if (t.usable == NKFIO_E_BADDATA || (t.type == NKFIO_STREAM_AUDIO && t.frames == 0 && SUCCEEDED(t.usable))) {
            out->tracks.pop_back();
            continue;
        }
        if (SUCCEEDED(t.usable))
            t.lead = LeadOf(s, t);
        if (SUCCEEDED(t.usable))
            anyUsable = true;
        else if (firstFailure == NKFIO_E_BADDATA)
            firstFailure = t.usable;
    }
    if (!anyUsable) {
        out->tracks.clear();
        return firstFailure;
    }
    out->partial = w.partial;
    return S_OK;
}

} // namespace fio
