// AVI files: what the walk over a file (fio_avi_index.cpp) hands the reader and its streams
// (fio_avi.cpp).
#pragma once

#include "platform/fileio/fio_video.h"

#include <stdint.h>

#include <vector>

namespace fio {

// One chunk of a stream.
struct tAVICHUNK {
    uint64_t offset;   // of the chunk's data; its 8-byte header lies just before
    uint32_t size;
    uint32_t key;      // nonzero for a key frame
};

// One video or audio stream of an AVI file as the reader hands it out.
struct tAVITRACK {
    int32_t type = 0;              // NKFIO_STREAM_AUDIO or NKFIO_STREAM_VIDEO
    int32_t number = 0;            // its number in the file's chunk ids ("01wb" is stream 1)
    HRESULT usable = S_OK;         // S_OK, or why it cannot be delivered
    std::vector<tAVICHUNK> chunks; // in file order
    uint64_t bytes = 0;            // of all its chunks
    // Video.
    uint8_t format[kVideoFormatArea] = {};   // frame header and colours, biSize made 40
    uint32_t cbFormat = 0;
    uint32_t handler = 0;
    double rate = 0;
    uint32_t frameBytes = 0;       // of an uncompressed frame; 0 when compressed
    // Audio.
    WAVEFORMATEXTENSIBLE wave = {};   // as PcmInfo_SetFormat keeps it
    uint32_t channelMask = 0;
    std::vector<uint8_t> codecFormat;   // compressed: the stored format with all its extra bytes
    uint32_t framesPerBlock = 0;   // compressed: the frames one block decodes to; 0 for PCM and float
    tMPEGAUDIOINDEX mpeg;          // MPEG audio: its frames in the stream's bytes
    std::vector<uint64_t> before;  // bytes of the stream before each chunk
    int64_t frames = 0;            // sample frames the chunks hold
    // Frames (video) or sample frames (audio) before the first chunk: a stream whose header says
    // it starts later than the file is read from the file's start, black or silent until then.
    int64_t lead = 0;

    const BITMAPINFOHEADER* Header() const { return reinterpret_cast<const BITMAPINFOHEADER*>(format); }
    const WAVEFORMATEX* CodecFormat() const { return reinterpret_cast<const WAVEFORMATEX*>(codecFormat.data()); }
    // Video frames or sample frames, the lead included.
    int64_t Count() const { return lead + (type == NKFIO_STREAM_VIDEO ? static_cast<int64_t>(chunks.size()) : frames); }
    // 100-ns units, the lead included.
    int64_t Length() const;
    // Where the chunks start, 100-ns units from the file's start.
    int64_t LeadTime() const;
};

struct tAVIFILE {
    std::vector<tAVITRACK> tracks;  // in the file's order
    bool partial = false;           // damaged or cut short: only part of it could be found
};

// The streams of an AVI file and where their chunks are. NKFIO_E_BADDATA for a file that is not
// an AVI file or holds no stream that could be read; NKFIO_E_NOCODEC when every stream it holds
// needs a codec that is not installed; E_OUTOFMEMORY. Every offset and size is bounded by the file.
HRESULT Avi_Parse(HANDLE file, tAVIFILE* out);

// True when a chunk header (its id and size) is that of a chunk of the track holding at least
// bytes: the id names the track's stream number and a data kind of its type.
bool AviChunk_HeaderFits(const uint8_t header[8], const tAVITRACK& track, uint32_t bytes);

} // namespace fio
