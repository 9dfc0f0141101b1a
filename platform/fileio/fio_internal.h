// Inside of the file-format layer: the reader table and what the readers share.
#pragma once

#include <vector>

#include "nkfileio.h"
#include "nkrefcount.h"

#include <new>
#include <stdint.h>

namespace fio {

// What the manager's settings ask of the readers as they open a file.
struct tFIOOPENOPTIONS {
    // Compressed WAV files last as long as their data decode to, whatever their "fact" chunk says.
    bool ignoreFactChunk = true;
};

// Every reader of the table: one file per format (fio_wav.cpp, fio_w64.cpp, fio_bmp.cpp ...).
struct tFIOREADERDESC {
    const wchar_t* pszName;        // the file type's name
    const wchar_t* pszExtensions;  // "*.wav;*.wave"
    CLSID clsid;                   // the reader's class id
    // Nonzero when the first bytes of a file (up to 64, fewer for a short file) are of this type.
    int (*pfnSniff)(const uint8_t* head, uint32_t size);
    // Opens a reader over an open file handle, which the reader then owns (closed on failure too).
    HRESULT (*pfnOpen)(HANDLE file, const wchar_t* path, const tFIOOPENOPTIONS& options, INkFileReader** out);
};

extern const tFIOREADERDESC g_WavReaderDesc;
extern const tFIOREADERDESC g_Wave64ReaderDesc;
extern const tFIOREADERDESC g_BmpReaderDesc;
extern const tFIOREADERDESC g_AviReaderDesc;
extern const tFIOREADERDESC g_PngReaderDesc;
extern const tFIOREADERDESC g_JpegReaderDesc;

// Reference counting and QueryInterface over a list of ids for one-interface objects.
template <class I>
class CUnknownImpl : public I {
public:
    virtual ~CUnknownImpl() = default;
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG left = m_refs.Release();
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

protected:
    HRESULT AnswerQuery(REFIID iid, void** out, const IID* const* ids, int count)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<I*>(this);
        } else {
            for (int i = 0; i < count; ++i) {
                if (IsEqualIID(iid, *ids[i])) {
                    *out = static_cast<I*>(this);
                    break;
                }
            }
        }
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

private:
    CNkRefCount m_refs;
};

// The per-stream object of a reader: the operations every reader of this layer answers alike (no
// format object, no proxy advice, starting at 0). The stream is the first of its type unless a
// reader of several streams says otherwise (m_typeIndex).
template <class I, int32_t kStreamType>
class CSingleStreamImpl : public CUnknownImpl<I> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        static const IID* const ids[] = {&IID_INkMediaStream,
                                         kStreamType == NKFIO_STREAM_AUDIO ? &IID_INkAudioStream : &IID_INkVideoStream};
        return this->AnswerQuery(iid, out, ids, 2);
    }
    HRESULT STDMETHODCALLTYPE GetFormatObject(IUnknown** out) override { return NkFio_NotOffered(out); }
    HRESULT STDMETHODCALLTYPE Flush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetProxyAdvice(uint32_t* advice) override { return NkFio_Put(advice, 0u); }
    HRESULT STDMETHODCALLTYPE GetStreamKind(int32_t* type, int32_t* number, int32_t* reserved) override
    {
        if (type)
            *type = kStreamType;
        if (number)
            *number = m_typeIndex;
        if (reserved)
            *reserved = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStart(int64_t* start) override { return NkFio_Put(start, int64_t(0)); }
    HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }

protected:
    int32_t m_typeIndex = 0;   // its place among the streams of its type
};

// A reader over one file of one stream, with the handle it owns: closing and re-opening it, and
// the stream's data rate as the file's.
class CFileReaderImpl : public CUnknownImpl<INkFileReader> {
public:
    CFileReaderImpl(HANDLE file, const wchar_t* path, int32_t streamType);
    ~CFileReaderImpl() override;
    HANDLE File() const { return m_file; }
    const wchar_t* Path() const { return m_path; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE GetStreamDataRate(void* out, int32_t size, int32_t stream, int32_t kind) override;
    HRESULT STDMETHODCALLTYPE Reserved8(void*, void*, void*, void*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE Reconnect() override { return m_file == INVALID_HANDLE_VALUE ? S_FALSE : S_OK; }
    HRESULT STDMETHODCALLTYPE Open(int32_t mode, int32_t flags) override;
    HRESULT STDMETHODCALLTYPE GetStreamCount(int32_t* count) override { return NkFio_Put(count, 1); }
    HRESULT STDMETHODCALLTYPE GetStreamType(int32_t stream, int32_t* type, int32_t* indexInType) override;
    HRESULT STDMETHODCALLTYPE GetStreamOfType(int32_t indexInType, int32_t type, int32_t* stream) override;

protected:
    // The file opened again: what changed while it was closed is checked (a failure refuses it).
    virtual HRESULT Reopened(HANDLE file) = 0;
    // A data rate into a caller's 8 bytes.
    static HRESULT PutDataRate(void* out, int32_t size, int64_t rate);

private:
    HANDLE m_file;
    int32_t m_streamType;   // NKFIO_STREAM_* of the one stream
    wchar_t m_path[MAX_PATH];
};

// File helpers: 64-bit positioned reads; false on any failure or a short read.
bool File_ReadAt(HANDLE file, uint64_t offset, void* buffer, uint32_t bytes);
uint64_t File_GetSize(HANDLE file);
// Opens a file for reading as every reader here does (shared for reading and writing, for
// random access, without the system's error boxes); NKFIO_E_NOTFOUND when it is not there.
HRESULT File_OpenForReading(const wchar_t* path, HANDLE* out);

#define FIO_HEAD_BYTES 4096

// The first bytes of a file read in one call while it is being opened: the type is told from
// them, and while the scope lasts this thread's File_ReadAt and File_GetSize on that handle are
// answered from them where they can be (a head shorter than FIO_HEAD_BYTES is the whole file).
class CFileHead {
public:
    explicit CFileHead(HANDLE file);
    ~CFileHead();
    CFileHead(const CFileHead&) = delete;
    CFileHead& operator=(const CFileHead&) = delete;
    bool Ok() const { return m_ok; }
    const uint8_t* Bytes() const { return m_bytes; }
    uint32_t Count() const { return m_count; }

private:
    HANDLE m_file;
    bool m_ok;
    uint32_t m_count;
    CFileHead* m_outer;
    uint8_t m_bytes[FIO_HEAD_BYTES];
    friend bool File_ReadAt(HANDLE, uint64_t, void*, uint32_t);
    friend uint64_t File_GetSize(HANDLE);
};

// Copies a text into a bounded buffer; 1 when it had to be cut.
HRESULT Text_Copy(wchar_t* buffer, int32_t capacity, const wchar_t* text);

// One RIFF-INFO style text item of a file (four-character id and its text).
struct tFIOINFOITEM {
    uint32_t fourcc;
    wchar_t* text;
};

#define FIO_LOOPINFO_BYTES 24

// A metadata object over a list of text items, a file's marker stream (or none) and its loop
// information (or none); takes ownership of the items, copies the marker stream and the loop.
HRESULT Metadata_Create(tFIOINFOITEM* items, int32_t count, const uint8_t* markers, uint32_t markerBytes,
                        INkMetadata** out, const uint8_t* loop = nullptr);

#define FIO_MARKER_NAME_CHARS 260

// One marker or region of a file, in sample frames of the file.
struct tFIOMARKER {
    uint64_t position;
    uint64_t length;
    bool region;
    wchar_t name[FIO_MARKER_NAME_CHARS];
};

// The marker stream the media model reads: a 12-byte header (its size, version 1, the entry
// count), then each entry as 28 bytes (the entry's size, the position and the length in 100-ns
// units at the rate, the region flag, the name's byte size) and the name in UTF-16 without its
// terminator. bytes is allocated with new[].
HRESULT Markers_Build(const tFIOMARKER* markers, int32_t count, uint32_t rate, uint8_t** bytes, uint32_t* size);
// The markers of such a stream, or of a range metadata's marker stream (kind 100, the same entries
// with terminated names), positions and lengths in frames at the rate (rounded); a stream that is
// short, of another version or whose entries run past its end gives E_INVALIDARG.
HRESULT Markers_Parse(const uint8_t* bytes, uint32_t size, uint32_t rate, std::vector<tFIOMARKER>* markers);
// Everything a stream gives from where it is, read until it stops (at most limit bytes; nothing
// when it has more).
std::vector<uint8_t> Stream_ReadAll(IStream* stream, size_t limit);

// What the PCM readers (WAV and Wave64) know about a file once its header was parsed.
// The file-format properties of a RIFF wave file at path (its INFO texts); E_NOINTERFACE for any other.
HRESULT WavProps_Create(const wchar_t* path, void** out);

// MPEG audio (layers I to III): frames of sizes of their own, each decoding to as many sample
// frames, found where they stand in the data.
struct tMPEGAUDIOINDEX {
    std::vector<uint64_t> starts;  // each frame's offset in the data, then the end of the last
    std::vector<uint16_t> sizes;   // each frame's bytes (less than to the next where junk follows)
    uint32_t framesPerPacket = 0;  // sample frames a frame decodes to
    uint32_t layer = 0;
    uint32_t maxBytes = 0;         // of the largest frame
    std::vector<uint8_t> codec;    // the format the codec is opened with
};

struct tPCMFILEINFO {
    WAVEFORMATEXTENSIBLE format; // as stored; the reported format is normalised from it
    uint32_t cbFormat;           // bytes of the stored format
    uint64_t dataOffset;         // file offset of the first sample
    uint64_t dataBytes;          // whole frames only, clamped to the file
    tFIOINFOITEM* items;         // owned; handed to the metadata object
    int32_t itemCount;
    uint32_t channelMask;
    uint8_t* markers;            // owned: the marker stream, or null
    uint32_t cbMarkers;
    bool hasLoop;                // a loop chunk gave the loop information
    uint8_t loop[FIO_LOOPINFO_BYTES];
    // Reads the marker stream again from the file opened anew (its markers may have been
    // rewritten while it was closed), or null when the format keeps none.
    void (*rescanMarkers)(HANDLE file, tPCMFILEINFO* info);
    // Compressed samples: the stored format as a codec takes it, and the frames one block decodes
    // to (0 when no installed codec decodes it block by block, or for PCM and float).
    std::vector<uint8_t> codecFormat;
    uint32_t framesPerBlock;
    HRESULT codecResult;         // why a compressed format is not decoded (NOCODEC, BADDATA)
    tMPEGAUDIOINDEX mpeg;        // MPEG audio: its frames
    int64_t frames;              // sample frames the reader hands out
};

// How PCM or float samples are handed out: as stored, or converted to 16- or 8-bit PCM.
struct tPCMOUT {
    WAVEFORMATEX wfx;   // the delivered format (no extra bytes)
    int32_t kind;       // the delivered sample kind
    bool asStored;
};
// The delivered format for a request: null (as stored), the stored format itself, or 16- or 8-bit
// PCM with the stored channels and rate. NKFIO_E_NOCODEC for a stored format that is neither PCM
// nor float, or a request that cannot be met.
HRESULT PcmOut_Choose(const WAVEFORMATEX& stored, const WAVEFORMATEX* request, tPCMOUT* out);
// Converts frames of the stored format into a delivered format that is not the stored one (integer
// samples keep their top 16 bits, floats are rounded).
void PcmOut_Convert(const WAVEFORMATEX& stored, const tPCMOUT& out, const uint8_t* src, uint32_t frames, uint8_t* dst);
// Answers one stream's format request from a stored format (as PcmInfo_SetFormat keeps it) and
// its speaker mask: the format with the extra bytes of a compressed one, and the channel
// description (its size, 32, then the mask).
void Request_PutAudio(tNKFORMATREQUEST* r, const WAVEFORMATEXTENSIBLE& format, uint32_t channelMask);
// The same with a compressed format handed out whole, as the file stores it (codec empty: as above).
void Request_PutAudio(tNKFORMATREQUEST* r, const WAVEFORMATEXTENSIBLE& format, uint32_t channelMask,
                      const std::vector<uint8_t>& codec);
// An audio stream's GetFormat: the delivered format into a caller's WAVEFORMATEX.
HRESULT AudioStream_PutFormat(const WAVEFORMATEX& delivered, WAVEFORMATEX* format, uint32_t capacity, uint32_t* size);
// "48000 Hz, 16 Bit, Stereo, PCM" for a format.
void Pcm_DescribeFormat(const WAVEFORMATEX& f, wchar_t* buffer, int32_t capacity);

// One conversion through the system's installed audio codecs, with one prepared pair of buffers
// (fio_acm_decode.cpp): what the audio encoders and decoders of this layer share.
class CAcmConversion {
public:
    CAcmConversion() = default;
    ~CAcmConversion() { Close(); }
    CAcmConversion(const CAcmConversion&) = delete;
    CAcmConversion& operator=(const CAcmConversion&) = delete;
    // False when no installed codec converts from the one format to the other.
    bool Open(const WAVEFORMATEX* from, const WAVEFORMATEX* to);
    // What a source of bytes converts to at most (0 when the codec cannot tell).
    uint32_t TargetBytes(uint32_t sourceBytes);
    // Buffers of these sizes, prepared for the codec.
    bool Prepare(uint32_t inBytes, uint32_t outBytes);
    uint8_t* In() { return m_in.data(); }
    const uint8_t* Out() const { return m_out.data(); }
    uint32_t InCapacity() const { return static_cast<uint32_t>(m_in.size()); }
    uint32_t OutCapacity() const { return static_cast<uint32_t>(m_out.size()); }
    // Converts the first inBytes of In() into Out(); the bytes it took and made.
    bool Convert(uint32_t inBytes, uint32_t flags, uint32_t* used, uint32_t* made);
    void Close();

private:
    void* m_stream = nullptr;               // HACMSTREAM
    std::vector<uint8_t> m_header;          // ACMSTREAMHEADER
    std::vector<uint8_t> m_in, m_out;
    bool m_prepared = false;
};

// Compressed audio whose blocks each decode alone (ADPCM and the like) to 16-bit PCM with the
// format's channels and rate, through the system's installed audio codecs (fio_acm_decode.cpp).
class CAcmBlockDecoder {
public:
    CAcmBlockDecoder() = default;
    ~CAcmBlockDecoder();
    CAcmBlockDecoder(const CAcmBlockDecoder&) = delete;
    CAcmBlockDecoder& operator=(const CAcmBlockDecoder&) = delete;
    // Ready to decode up to maxBlocks blocks a call; NKFIO_E_NOCODEC when no installed codec
    // decodes the format to PCM, or its blocks do not decode alone.
    HRESULT Open(const WAVEFORMATEX* format, uint32_t maxBlocks);
    void Close();
    uint32_t FramesPerBlock() const { return m_framesPerBlock; }
    const WAVEFORMATEX& Output() const { return m_output; }
    // Decodes count whole blocks into count x FramesPerBlock frames; NKFIO_E_BADDATA when the
    // codec gives fewer.
    HRESULT Decode(const uint8_t* blocks, uint32_t count, uint8_t* pcm);
    // The same for MPEG audio, whose frames have sizes of their own: up to maxBytes holding up to
    // maxPackets frames a call, each decoding to framesPerPacket sample frames.
    HRESULT OpenPackets(const WAVEFORMATEX* format, uint32_t framesPerPacket, uint32_t maxBytes, uint32_t maxPackets);
    // Decodes the bytes of count whole frames (the next one's header after them) afresh.
    HRESULT DecodePackets(const uint8_t* bytes, uint32_t size, uint32_t count, uint8_t* pcm);

private:
    CAcmConversion m_acm;
    WAVEFORMATEX m_output = {};
    uint32_t m_framesPerBlock = 0;
    uint32_t m_blockBytes = 0;
    uint32_t m_maxBlocks = 0;
};
// The frames one block of the format decodes to, when an installed codec decodes it as above.
HRESULT AcmBlockDecoder_Query(const WAVEFORMATEX* format, uint32_t* framesPerBlock);
bool MpegAudio_Is(WORD tag);
// Reads bytes of a stream's data from the offset on into the buffer.
typedef HRESULT (*PFNFIOREADDATA)(void* context, uint64_t offset, uint32_t bytes, uint8_t* into);
// The frames of the data (bytes long) that match the format's rate and channels, passing over junk
// before and between them; NKFIO_E_BADDATA when there are none.
HRESULT MpegAudio_Index(PFNFIOREADDATA read, void* context, uint64_t bytes, const WAVEFORMATEX& format,
                        tMPEGAUDIOINDEX* index);
// The format for the codec from the stored one (a codec format with its extra bytes): Layer III
// gets the fields of its own that a writer left out. NKFIO_E_NOCODEC when no installed codec
// decodes the indexed frames with it.
HRESULT MpegAudio_QueryCodec(const std::vector<uint8_t>& stored, tMPEGAUDIOINDEX* index);

// How decoded samples are handed out for a request: 16-bit PCM of the stored channels and rate
// first (or the request, when PcmOut_Choose makes it of that).
HRESULT PcmOut_ChooseDecoded(const WAVEFORMATEX& stored, const WAVEFORMATEX* request, tPCMOUT* out);

// A stream of compressed blocks read as sample frames: whole batches of blocks are decoded at a
// time and kept, so that reads that follow each other decode each block once.
class CAcmBlockReader {
public:
    typedef PFNFIOREADDATA PFNREADBYTES;
    // NKFIO_E_NOCODEC when no installed codec decodes the format block by block, or to another
    // number of frames a block than framesPerBlock.
    HRESULT Open(const WAVEFORMATEX* codec, uint32_t framesPerBlock, int64_t blocks);
    // MPEG audio frames where the index (kept by the caller while the reader lives) says, with
    // the index's codec format.
    HRESULT OpenPackets(const tMPEGAUDIOINDEX* index);
    const WAVEFORMATEX& Decoded() const { return m_decoder.Output(); }
    // n frames from first (all within the blocks) into dst, in the delivered format.
    HRESULT Read(int64_t first, int32_t n, const tPCMOUT& out, uint8_t* dst, PFNREADBYTES read, void* context);

private:
    // Decodes the batch of blocks from b on.
    HRESULT Fill(int64_t b, PFNREADBYTES read, void* context);
    // The MPEG frame decoding starts at for the samples of frame b to be whole.
    int64_t FirstDecoded(int64_t b) const;
    // The bytes of the MPEG frames from first to end, without what lies between them.
    uint32_t SizeOf(int64_t first, int64_t end) const;
    // The blocks, or the MPEG frames the index holds now (fewer when the file was cut short).
    int64_t Blocks() const { return m_packets ? static_cast<int64_t>(m_packets->starts.size()) - 1 : m_blocks; }

    CAcmBlockDecoder m_decoder;
    const tMPEGAUDIOINDEX* m_packets = nullptr;
    uint32_t m_framesPerBlock = 0;
    uint32_t m_blockBytes = 0;
    int64_t m_blocks = 0;
    uint32_t m_batchBlocks = 0;
    std::vector<uint8_t> m_bytes;
    std::vector<uint8_t> m_pcm;       // decoded blocks
    int64_t m_pcmBlock = -1;          // the first of them
    uint32_t m_pcmBlocks = 0;
    uint32_t m_pcmLead = 0;           // blocks decoded before it, whose samples are dropped
};

// A compressed format as a codec needs it: the stored WAVEFORMATEX with all its extra bytes as
// far as the stored size holds them (an ADPCM coefficient table), cbSize made to match.
std::vector<uint8_t> CodecFormat_FromStored(const uint8_t* stored, uint32_t size);

// The shared reader of PCM and float audio files. Takes the file handle and the items.
HRESULT PcmReader_Create(HANDLE file, const wchar_t* path, tPCMFILEINFO* info, const wchar_t* typeName,
                         INkFileReader** out);
void PcmInfo_Free(tPCMFILEINFO* info);

// What the chunk walk over a PCM file (WAV or Wave64) has found so far.
struct tPCMSCAN {
    tPCMFILEINFO info;
    bool haveFormat;
    bool haveData;
    uint64_t dataOffset;
    uint64_t dataSize;
    bool haveFact;               // a "fact" chunk gave the frames of compressed data
    uint32_t factFrames;
};
// The body of the first format chunk: NKFIO_E_BADDATA when it runs past end, is above 1,024
// bytes or holds nonsense.
HRESULT PcmScan_ReadFormat(tPCMSCAN* scan, HANDLE file, uint64_t body, uint64_t size, uint64_t end);
// The first data chunk, cut to what the file still has (a data chunk cut short, or with an
// unknown size).
void PcmScan_SetData(tPCMSCAN* scan, uint64_t body, uint64_t size, uint64_t fileSize);
// Ends the walk with its result: a file without its format or data is refused (the handle closed,
// the items freed); else the reader is made over the whole frames of the data.
// Compressed data last as long as their blocks decode to, or as the "fact" chunk says where it is
// heeded and says less.
HRESULT PcmScan_Finish(tPCMSCAN* scan, HRESULT hr, HANDLE file, const wchar_t* path, const wchar_t* typeName,
                       const tFIOOPENOPTIONS& options, INkFileReader** out);
// Checks a stored format; fills info->format normalised. NKFIO_E_BADDATA for nonsense values.
HRESULT PcmInfo_SetFormat(tPCMFILEINFO* info, const uint8_t* fmt, uint32_t size);

} // namespace fio

namespace fio {
HRESULT FileIOManager_Create(INkFileIOManager** out, const wchar_t* settingsKey);
}
