// AVI files: the first video stream. Uncompressed frames (8, 16, 24 and 32 bits, either row
// order) are handed out as stored; compressed ones go through the system's installed video
// decompressors into 32-bit frames. Every size the file states is checked against the file: a
// frame whose chunk cannot hold it is refused, frames the file does not hold are not counted.
#include "platform/fileio/fio_video.h"

#include <vfw.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <vector>

namespace fio {

namespace {

const uint32_t kMaxFrames = 4 * 1024 * 1024;
const int32_t kMaxListDepth = 8;

inline uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t Cc(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

int Sniff(const uint8_t* head, uint32_t size)
{
    return size >= 12 && Le32(head) == Cc('R', 'I', 'F', 'F') && Le32(head + 8) == Cc('A', 'V', 'I', ' ');
}

struct tAVIFRAME {
    uint64_t offset;   // of the frame's bytes
    uint32_t size;
    bool key;
};

struct tAVIINFO {
    uint8_t format[kVideoFormatArea];   // the stream's frame header and colours as stored
    uint32_t cbFormat;
    uint32_t handler;
    double rate;
    int32_t streamNumber;
    uint32_t frameBytes;                // bytes of an uncompressed frame; 0 when compressed
    std::vector<tAVIFRAME> frames;
};

// Walks the chunks of [from, end): a LIST is entered when its type is hdrl, strl, movi or rec.
struct tAVISCAN {
    HANDLE file;
    uint64_t fileSize;
    tAVIINFO* info;
    int32_t strlCount;
    bool haveStream;
    bool haveIndex;
    uint64_t moviBody;   // offset of the movi list's type word
    uint64_t moviEnd;
    uint32_t avihMicroSec;
    bool bad;
};

bool IsFrameChunk(uint32_t id, int32_t stream)
{
    const char tens = static_cast<char>('0' + stream / 10), ones = static_cast<char>('0' + stream % 10);
    return id == Cc(tens, ones, 'd', 'b') || id == Cc(tens, ones, 'd', 'c');
}

void AddFrame(tAVISCAN* s, uint64_t offset, uint32_t size, bool key)
{
    if (s->info->frames.size() >= kMaxFrames)
        return;
    s->info->frames.push_back({offset, size, key});
}

void ReadStreamList(tAVISCAN* s, uint64_t from, uint64_t end)
{
    bool video = false;
    uint8_t strh[56];
    uint64_t p = from;
    while (p + 8 <= end) {
        uint8_t ck[8];
        if (!File_ReadAt(s->file, p, ck, 8))
            return;
        const uint32_t id = Le32(ck), size = Le32(ck + 4);
        const uint64_t body = p + 8;
        if (body + size > end)
            return;
        if (id == Cc('s', 't', 'r', 'h') && size >= 48) {
            memset(strh, 0, sizeof(strh));
            if (!File_ReadAt(s->file, body, strh, size < 56 ? size : 56))
                return;
            video = Le32(strh) == Cc('v', 'i', 'd', 's');
            if (video && !s->haveStream) {
                s->info->handler = Le32(strh + 4);
                const uint32_t scale = Le32(strh + 20), rate = Le32(strh + 24);
                s->info->rate = scale && rate ? static_cast<double>(rate) / scale : 0.0;
            }
        } else if (id == Cc('s', 't', 'r', 'f') && video && !s->haveStream) {
            if (size < sizeof(BITMAPINFOHEADER) || size > kVideoFormatArea) {
                s->bad = true;
                return;
            }
            if (!File_ReadAt(s->file, body, s->info->format, size))
                return;
            s->info->cbFormat = size;
            s->info->streamNumber = s->strlCount;
            s->haveStream = true;
        }
        p = body + size + (size & 1);
    }
}

void Walk(tAVISCAN* s, uint64_t from, uint64_t end, int32_t depth, bool inMovi)
{
    uint64_t p = from;
    while (p + 8 <= end && !s->bad) {
        uint8_t ck[12];
        if (!File_ReadAt(s->file, p, ck, 8))
            return;
        const uint32_t id = Le32(ck), size = Le32(ck + 4);
        const uint64_t body = p + 8;
        // A chunk cut short by the end of the file ends the walk; what came before stays.
        const uint64_t bodyEnd = body + size > end ? end : body + size;
        if (id == Cc('L', 'I', 'S', 'T') && size >= 4 && depth < kMaxListDepth) {
            if (!File_ReadAt(s->file, body, ck + 8, 4))
                return;
            const uint32_t type = Le32(ck + 8);
            if (type == Cc('h', 'd', 'r', 'l')) {
                Walk(s, body + 4, bodyEnd, depth + 1, false);
            } else if (type == Cc('s', 't', 'r', 'l')) {
                ReadStreamList(s, body + 4, bodyEnd);
                ++s->strlCount;
            } else if (type == Cc('m', 'o', 'v', 'i')) {
                s->moviBody = body;
                s->moviEnd = bodyEnd;
            } else if (type == Cc('r', 'e', 'c', ' ') && inMovi) {
                Walk(s, body + 4, bodyEnd, depth + 1, true);
            }
        } else if (id == Cc('a', 'v', 'i', 'h') && size >= 4) {
            uint8_t w[4];
            if (File_ReadAt(s->file, body, w, 4))
                s->avihMicroSec = Le32(w);
        } else if (id == Cc('i', 'd', 'x', '1') && !inMovi && s->haveStream && s->moviBody) {
            // The offsets count from the movi list's type word, or (in some writers) from the file.
            const uint32_t count = static_cast<uint32_t>((bodyEnd - body) / 16);
            std::vector<uint8_t> entries;
            try {
                entries.resize(static_cast<size_t>(count) * 16);
            } catch (...) {
                s->bad = true;
                return;
            }
            if (count && !File_ReadAt(s->file, body, entries.data(), count * 16))
                return;
            uint64_t base = s->moviBody;
            bool decided = false;
            for (uint32_t i = 0; i < count && !s->bad; ++i) {
                const uint8_t* e = &entries[static_cast<size_t>(i) * 16];
                if (!IsFrameChunk(Le32(e), s->info->streamNumber))
                    continue;
                const uint32_t offset = Le32(e + 8), bytes = Le32(e + 12);
                if (!decided) {
                    uint8_t at[4];
                    if (!(File_ReadAt(s->file, base + offset, at, 4) && Le32(at) == Le32(e)))
                        base = 0;
                    decided = true;
                }
                const uint64_t data = base + offset + 8;
                if (data + bytes > s->fileSize)
                    break;   // frames past the end of the file are not counted
                AddFrame(s, data, bytes, (Le32(e + 4) & AVIIF_KEYFRAME) != 0);
            }
            s->haveIndex = true;
        } else if (inMovi && IsFrameChunk(id, s->info->streamNumber)) {
            if (body + size > s->fileSize)
                return;
            AddFrame(s, body, size, true);
        }
        p = body + size + (size & 1);
        if (body + size > end)
            return;
    }
}

class CAviReader;

class CAviVideoStream final : public CVideoStreamImpl {
public:
    explicit CAviVideoStream(CAviReader* reader);
    ~CAviVideoStream() override;

    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override;
    HRESULT STDMETHODCALLTYPE GetFrameRate(double* rate) override;
    HRESULT STDMETHODCALLTYPE GetFrameCount(int64_t* count) override;
    HRESULT STDMETHODCALLTYPE GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat,
                                        uint32_t capacity2, uint32_t* size2) override;
    HRESULT STDMETHODCALLTYPE GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                       const void** videoFormat, int64_t* outIndex, uint32_t flags, void*) override;
    HRESULT STDMETHODCALLTYPE ReleaseFrame(void*) override { return ReleaseHeld(); }

private:
    void ScaleChanged() override { MakeOutFormat(); }
    // The delivered header for the present scale.
    void MakeOutFormat();
    HRESULT Decode(int64_t index, const uint8_t** frame);
    HRESULT ReadChunk(const tAVIFRAME& f, std::vector<uint8_t>* into);

    CAviReader* m_reader;
    uint8_t m_out[kVideoFormatArea] = {};   // header handed out
    uint8_t m_videoFormat[64];
    std::vector<uint8_t> m_chunk;
    std::vector<uint8_t> m_decoded;         // a compressed stream's 32-bit frame
    std::vector<uint8_t> m_scaled;
    HIC m_decoder = nullptr;
    BITMAPINFOHEADER m_decodedFormat = {};
    int64_t m_lastDecoded = -1;
};

class CAviReader final : public CVideoFileReaderImpl {
public:
    CAviReader(HANDLE file, const wchar_t* path, tAVIINFO* info) : CVideoFileReaderImpl(file, path)
    {
        memcpy(m_info.format, info->format, sizeof(m_info.format));
        m_info.cbFormat = info->cbFormat;
        m_info.handler = info->handler;
        m_info.rate = info->rate;
        m_info.streamNumber = info->streamNumber;
        m_info.frameBytes = info->frameBytes;
        m_info.frames.swap(info->frames);
    }
    const tAVIINFO& Info() const { return m_info; }
    const BITMAPINFOHEADER* Header() const { return reinterpret_cast<const BITMAPINFOHEADER*>(m_info.format); }
    int64_t Length() const
    {
        return static_cast<int64_t>(static_cast<double>(m_info.frames.size()) / m_info.rate * 10000000.0 + 0.5);
    }

    HRESULT STDMETHODCALLTYPE GetFileTypeText(wchar_t* buffer, int32_t capacity, int32_t) override
    {
        return Text_Copy(buffer, capacity, L"Video for Windows");
    }
    HRESULT STDMETHODCALLTYPE GetAttributeText(wchar_t* buffer, int32_t capacity, int32_t which, int32_t kind) override
    {
        if (!buffer || capacity < 1 || (kind == 2 && which != 0))
            return E_INVALIDARG;
        const BITMAPINFOHEADER* h = Header();
        wchar_t text[96];
        swprintf(text, 96, L"%ldx%ldx%u, %.3f fps", static_cast<long>(h->biWidth),
                 static_cast<long>(h->biHeight < 0 ? -h->biHeight : h->biHeight), static_cast<unsigned>(h->biBitCount),
                 m_info.rate);
        return Text_Copy(buffer, capacity, text);
    }
    HRESULT STDMETHODCALLTYPE GetDataRate(void* out, int32_t size, int32_t) override
    {
        uint64_t bytes = 0;
        for (const tAVIFRAME& f : m_info.frames)
            bytes += f.size;
        const double seconds = static_cast<double>(m_info.frames.size()) / m_info.rate;
        return PutDataRate(out, size, seconds > 0 ? static_cast<int64_t>(static_cast<double>(bytes) / seconds) : 0);
    }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override { return NkFio_Put(length, Length()); }
    HRESULT STDMETHODCALLTYPE GetStreamFormat(tNKFORMATREQUEST* requests, int32_t first, int32_t count) override
    {
        uint8_t vf[64];
        VideoFormat_Make(vf, m_info.rate, 0, 1.0, 0);
        return Request_PutVideo(requests, first, count, m_info.format, m_info.cbFormat, vf);
    }
    HRESULT STDMETHODCALLTYPE CreateStream(INkMediaStream** out, int32_t types, int32_t stream, int32_t, int32_t,
                                           const void*) override
    {
        return VideoStream_Create<CAviVideoStream>(this, out, types, stream, File() != INVALID_HANDLE_VALUE);
    }

private:
    HRESULT Reopened(HANDLE file) override
    {
        const uint64_t size = File_GetSize(file);
        for (const tAVIFRAME& f : m_info.frames)
            if (f.offset + f.size > size)
                return NKFIO_E_BADDATA;
        return S_OK;
    }

    tAVIINFO m_info;
};

CAviVideoStream::CAviVideoStream(CAviReader* reader) : m_reader(reader)
{
    m_reader->AddRef();
    VideoFormat_Make(m_videoFormat, reader->Info().rate, 0, 1.0, 0);
    MakeOutFormat();
}

CAviVideoStream::~CAviVideoStream()
{
    if (m_decoder) {
        ICDecompressEnd(m_decoder);
        ICClose(m_decoder);
    }
    m_reader->Release();
}

void CAviVideoStream::MakeOutFormat()
{
    const tAVIINFO& info = m_reader->Info();
    const BITMAPINFOHEADER* h = m_reader->Header();
    memset(m_out, 0, sizeof(m_out));
    if (m_divisor == 1 && info.frameBytes) {
        memcpy(m_out, info.format, info.cbFormat);
        return;
    }
    const int32_t height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    const int32_t w = h->biWidth / m_divisor > 0 ? h->biWidth / m_divisor : 1;
    const int32_t ht = height / m_divisor > 0 ? height / m_divisor : 1;
    Dib_Make32(reinterpret_cast<BITMAPINFOHEADER*>(m_out), w, ht);
}

HRESULT CAviVideoStream::GetDuration(int64_t* length)
{
    return NkFio_Put(length, m_reader->Length());
}

HRESULT CAviVideoStream::GetFrameRate(double* rate)
{
    return NkFio_Put(rate, m_reader->Info().rate);
}

HRESULT CAviVideoStream::GetFrameCount(int64_t* count)
{
    return NkFio_Put(count, static_cast<int64_t>(m_reader->Info().frames.size()));
}

HRESULT CAviVideoStream::GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat,
                                   uint32_t capacity2, uint32_t* size2)
{
    EnterCriticalSection(&m_lock);
    const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(m_out);
    uint32_t bytes = h->biSize;
    if (h->biBitCount <= 8)
        bytes += (h->biClrUsed ? h->biClrUsed : 256u) * 4;
    else if (h->biCompression == BI_BITFIELDS)
        bytes += 12;
    if (bytes > sizeof(m_out))
        bytes = sizeof(m_out);
    VideoStream_PutFormat(m_out, bytes, m_videoFormat, header, capacity, size, videoFormat, capacity2, size2);
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

HRESULT CAviVideoStream::ReadChunk(const tAVIFRAME& f, std::vector<uint8_t>* into)
{
    try {
        if (into->size() < f.size)
            into->resize(f.size);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (f.size && !File_ReadAt(m_reader->File(), f.offset, into->data(), f.size))
        return NKFIO_E_BADDATA;
    return S_OK;
}

// The frame's pixels in the stored layout (uncompressed) or decoded to 32 bits.
HRESULT CAviVideoStream::Decode(int64_t index, const uint8_t** frame)
{
    const tAVIINFO& info = m_reader->Info();
    const std::vector<tAVIFRAME>& frames = info.frames;
    // An empty chunk repeats the frame before it.
    int64_t n = index;
    while (n > 0 && frames[static_cast<size_t>(n)].size == 0)
        --n;
    if (info.frameBytes) {
        const tAVIFRAME& f = frames[static_cast<size_t>(n)];
        if (f.size < info.frameBytes)
            return NKFIO_E_BADDATA;   // the chunk cannot hold the frame its header describes
        tAVIFRAME whole = f;
        whole.size = info.frameBytes;
        HRESULT hr = ReadChunk(whole, &m_chunk);
        if (FAILED(hr))
            return hr;
        *frame = m_chunk.data();
        return S_OK;
    }
    const BITMAPINFOHEADER* in = m_reader->Header();
    const int32_t height = in->biHeight < 0 ? -in->biHeight : in->biHeight;
    if (!m_decoder) {
        Dib_Make32(&m_decodedFormat, in->biWidth, height);
        m_decoder = ICLocate(ICTYPE_VIDEO, info.handler, const_cast<BITMAPINFOHEADER*>(in), &m_decodedFormat,
                             ICMODE_DECOMPRESS);
        if (!m_decoder)
            m_decoder = ICLocate(ICTYPE_VIDEO, in->biCompression, const_cast<BITMAPINFOHEADER*>(in), &m_decodedFormat,
                                 ICMODE_DECOMPRESS);
        if (!m_decoder)
            return NKFIO_E_NOCODEC;
        if (ICDecompressBegin(m_decoder, in, &m_decodedFormat) != ICERR_OK) {
            ICClose(m_decoder);
            m_decoder = nullptr;
            return NKFIO_E_NOCODEC;
        }
        try {
            m_decoded.assign(m_decodedFormat.biSizeImage, 0);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        m_lastDecoded = -1;
    }
    if (n == m_lastDecoded) {
        *frame = m_decoded.data();
        return S_OK;
    }
    // From the key frame at or before n, unless the last decoded frame lies on the way.
    int64_t start = n;
    while (start > 0 && !frames[static_cast<size_t>(start)].key)
        --start;
    if (m_lastDecoded >= start && m_lastDecoded < n)
        start = m_lastDecoded + 1;
    for (int64_t i = start; i <= n; ++i) {
        const tAVIFRAME& f = frames[static_cast<size_t>(i)];
        if (f.size == 0)
            continue;
        HRESULT hr = ReadChunk(f, &m_chunk);
        if (FAILED(hr)) {
            m_lastDecoded = -1;
            return hr;
        }
        BITMAPINFOHEADER src = *in;
        src.biSizeImage = f.size;
        if (ICDecompress(m_decoder, f.key ? 0 : ICDECOMPRESS_NOTKEYFRAME, &src, m_chunk.data(), &m_decodedFormat,
                         m_decoded.data()) != ICERR_OK) {
            m_lastDecoded = -1;
            return NKFIO_E_BADDATA;
        }
    }
    m_lastDecoded = n;
    *frame = m_decoded.data();
    return S_OK;
}

HRESULT CAviVideoStream::GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                  const void** videoFormat, int64_t* outIndex, uint32_t flags, void*)
{
    if (const HRESULT hr = VideoStream_BeginGetFrame(pixels, flags); hr != S_OK)
        return hr;
    const tAVIINFO& info = m_reader->Info();
    if (index < 0 || index >= static_cast<int64_t>(info.frames.size()))
        return S_FALSE;
    EnterCriticalSection(&m_lock);
    const uint8_t* frame = nullptr;
    HRESULT hr = Decode(index, &frame);
    if (SUCCEEDED(hr) && m_divisor > 1) {
        const BITMAPINFOHEADER* out = reinterpret_cast<const BITMAPINFOHEADER*>(m_out);
        const BITMAPINFOHEADER* from = info.frameBytes ? m_reader->Header() : &m_decodedFormat;
        const RGBQUAD* colours = info.frameBytes && from->biBitCount <= 8
                                     ? reinterpret_cast<const RGBQUAD*>(info.format + from->biSize)
                                     : nullptr;
        try {
            if (m_scaled.size() < out->biSizeImage)
                m_scaled.resize(out->biSizeImage);
            Frame_Reduce(from, colours, frame, m_divisor, m_scaled.data());
            frame = m_scaled.data();
        } catch (...) {
            hr = E_OUTOFMEMORY;
        }
    }
    if (FAILED(hr)) {
        LeaveCriticalSection(&m_lock);
        return hr;
    }
    Hold();
    *pixels = const_cast<uint8_t*>(frame);
    if (format)
        *format = reinterpret_cast<const BITMAPINFOHEADER*>(m_out);
    if (videoFormat)
        *videoFormat = m_videoFormat;
    if (outIndex)
        *outIndex = index;
    return S_OK;
}

HRESULT Open(HANDLE file, const wchar_t* path, INkFileReader** out)
{
    *out = nullptr;
    tAVIINFO* info = new (std::nothrow) tAVIINFO();
    if (!info) {
        CloseHandle(file);
        return E_OUTOFMEMORY;
    }
    HRESULT hr = NKFIO_E_BADDATA;
    do {
        tAVISCAN scan = {};
        scan.file = file;
        scan.fileSize = File_GetSize(file);
        scan.info = info;
        uint8_t riff[12];
        if (scan.fileSize < 12 || !File_ReadAt(file, 0, riff, 12) || !Sniff(riff, 12))
            break;
        uint64_t end = 8 + static_cast<uint64_t>(Le32(riff + 4));
        if (end > scan.fileSize)
            end = scan.fileSize;
        try {
            Walk(&scan, 12, end, 0, false);
            if (!scan.haveIndex && scan.haveStream && scan.moviBody)
                Walk(&scan, scan.moviBody + 4, scan.moviEnd, 1, true);
        } catch (...) {
            hr = E_OUTOFMEMORY;
            break;
        }
        if (scan.bad || !scan.haveStream)
            break;
        if (!(info->rate > 0) && scan.avihMicroSec)
            info->rate = 1000000.0 / scan.avihMicroSec;
        if (!(info->rate > 0) || info->rate > 1000.0 || info->frames.empty())
            break;
        BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(info->format);
        const int32_t height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
        if (h->biWidth < 1 || h->biWidth > kMaxVideoSide || height < 1 || height > kMaxVideoSide ||
            h->biHeight == INT32_MIN || h->biSize < sizeof(BITMAPINFOHEADER) || h->biSize > info->cbFormat)
            break;
        if (static_cast<uint64_t>(Dib_RowBytes(h->biWidth, 32)) * static_cast<uint64_t>(height) > kMaxVideoFrameBytes)
            break;
        h->biSize = sizeof(BITMAPINFOHEADER);
        if (Dib_IsPlain(h)) {
            if (h->biBitCount <= 8) {
                const uint32_t colours = h->biClrUsed ? h->biClrUsed : 256u;
                if (colours > 256 || sizeof(BITMAPINFOHEADER) + colours * 4 > info->cbFormat)
                    break;
            }
            if (h->biCompression == BI_BITFIELDS && info->cbFormat < sizeof(BITMAPINFOHEADER) + 12)
                break;
            info->frameBytes = Dib_RowBytes(h->biWidth, h->biBitCount) * static_cast<uint32_t>(height);
            h->biSizeImage = info->frameBytes;
            // A stated frame size that no chunk of the file can hold is refused here.
            bool anyWhole = false;
            for (const tAVIFRAME& f : info->frames)
                if (f.size >= info->frameBytes) {
                    anyWhole = true;
                    break;
                }
            if (!anyWhole)
                break;
        } else if (h->biHeight < 0) {
            break;   // compressed frames have no row order of their own
        } else {
            BITMAPINFOHEADER want;
            Dib_Make32(&want, h->biWidth, height);
            HIC hic = ICLocate(ICTYPE_VIDEO, info->handler, h, &want, ICMODE_DECOMPRESS);
            if (!hic)
                hic = ICLocate(ICTYPE_VIDEO, h->biCompression, h, &want, ICMODE_DECOMPRESS);
            if (!hic) {
                hr = NKFIO_E_NOCODEC;
                break;
            }
            ICClose(hic);
        }
        hr = S_OK;
    } while (false);
    if (FAILED(hr)) {
        delete info;
        CloseHandle(file);
        return hr;
    }
    CAviReader* r = new (std::nothrow) CAviReader(file, path, info);
    delete info;
    if (!r) {
        CloseHandle(file);
        return E_OUTOFMEMORY;
    }
    *out = r;
    return S_OK;
}

} // namespace

const tFIOREADERDESC g_AviReaderDesc = {
    L"Video for Windows",
    L"*.avi",
    {0x3D9B27E1, 0x6C40, 0x4F1A, {0x95, 0x2E, 0x17, 0xB8, 0x4A, 0xC3, 0x60, 0xD5}},
    Sniff,
    Open,
};

} // namespace fio
