// PNG and JPEG stills through the platform's imaging: one video stream of one frame, decoded on
// first need into 32 bits with straight alpha (PNG) or opaque (JPEG). The frame size is read
// from the file's header at open, so that a reader costs no decoding until a frame is asked for.
#include "platform/fileio/fio_video.h"

#include "nkdib.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <vector>

namespace fio {

namespace {

// 268,435,456 bytes, which also keeps the casts of the file size to 32 bits free of loss.
const uint64_t kMaxImageFile = 256ull * 1024 * 1024;

int SniffPng(const uint8_t* head, uint32_t size)
{
    static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return size >= 8 && memcmp(head, kSig, 8) == 0;
}

// The start-of-image marker FF D8 and the first byte of the marker that follows. The size is
// tested first, so a short head is not read past its end.
int SniffJpeg(const uint8_t* head, uint32_t size)
{
    return size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

// What the header said at open. The stream's formats and buffers are computed from it, so a
// decoded image has to match.
struct tIMAGEINFO {
    int32_t width;
    int32_t height;
    bool png;
};

class CImageReader;

// Keeps the decoded image, and a reduced copy when a divisor is set, for its whole life. The
// pointers GetFrame hands out lead into this memory, so they end with the stream, and those to the
// reduced copy may end when the divisor changes.
class CImageVideoStream final : public CVideoStreamImpl {
public:
    explicit CImageVideoStream(CImageReader* reader);
    ~CImageVideoStream() override;

    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override { return NkFio_Put(length, kStillLength); }
    HRESULT STDMETHODCALLTYPE GetFrameRate(double* rate) override { return NkFio_Put(rate, 0.0); }
    HRESULT STDMETHODCALLTYPE GetFrameCount(int64_t* count) override { return NkFio_Put(count, int64_t(1)); }
    HRESULT STDMETHODCALLTYPE GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat,
                                        uint32_t capacity2, uint32_t* size2) override;
    HRESULT STDMETHODCALLTYPE GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                       const void** videoFormat, int64_t* outIndex, uint32_t flags, void*) override;
    // The frames belong to the stream, so there is nothing to give back.
    HRESULT STDMETHODCALLTYPE ReleaseFrame(void*) override { return S_OK; }

private:
    // Only the format is remade here; the pixels follow at the next GetFrame, which finds
    // m_scaledFor different from the divisor.
    void ScaleChanged() override { MakeOutFormat(); }
    void MakeOutFormat();

    CImageReader* m_reader;
    BITMAPINFOHEADER* m_dib = nullptr;   // the decoded image
    std::vector<uint8_t> m_scaled;
    // The starting 0 equals no divisor above 1, so the first reduced frame is always made.
    int32_t m_scaledFor = 0;             // the divisor m_scaled was made for
    BITMAPINFOHEADER m_out = {};
    uint8_t m_videoFormat[64];
};

class CImageReader final : public CVideoFileReaderImpl {
public:
    CImageReader(HANDLE file, const wchar_t* path, const tIMAGEINFO& info)
        : CVideoFileReaderImpl(file, path), m_info(info)
    {
        Dib_Make32(&m_header, info.width, info.height);
    }
    const tIMAGEINFO& Info() const { return m_info; }
    const BITMAPINFOHEADER& Header() const { return m_header; }

    // The file's bytes decoded; null when they are no image or not the size the header said.
    BITMAPINFOHEADER* Decode()
    {
        // A size of 0 also stands for one that could not be read, so both end here.
        const uint64_t size = File_GetSize(File());
        if (size == 0 || size > kMaxImageFile)
            return nullptr;
        std::vector<uint8_t> bytes;
        try {
            bytes.resize(static_cast<size_t>(size));
        } catch (...) {
            return nullptr;
        }
        if (!File_ReadAt(File(), 0, bytes.data(), static_cast<uint32_t>(size)))
            return nullptr;
        // JPEG files take this call as well as PNG files.
        BITMAPINFOHEADER* dib = NkDibFromPng(bytes.data(), static_cast<uint32_t>(size));
        // GetFrame sizes its buffer from the header's dimensions, so an image of another size or
        // depth would not fit the announced format. It is freed and refused.
        if (dib && (dib->biWidth != m_info.width || dib->biHeight != m_info.height || dib->biBitCount != 32)) {
            NkDibFree(dib, 0);
            return nullptr;
        }
        return dib;
    }

    HRESULT STDMETHODCALLTYPE GetFileTypeText(wchar_t* buffer, int32_t capacity, int32_t) override
    {
        return Text_Copy(buffer, capacity, m_info.png ? L"PNG" : L"JPEG");
    }
    HRESULT STDMETHODCALLTYPE GetAttributeText(wchar_t* buffer, int32_t capacity, int32_t which, int32_t kind) override
    {
        if (!buffer || capacity < 1 || (kind == 2 && which != 0))
            return E_INVALIDARG;
        wchar_t text[64];
        // For example "1920x1080x32"; the depth is that of the decoded frame, not of the file.
        swprintf(text, 64, L"%ldx%ldx32", static_cast<long>(m_info.width), static_cast<long>(m_info.height));
        return Text_Copy(buffer, capacity, text);
    }
    HRESULT STDMETHODCALLTYPE GetDataRate(void* out, int32_t size, int32_t) override { return PutDataRate(out, size, 0); }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override { return NkFio_Put(length, kStillLength); }
    HRESULT STDMETHODCALLTYPE GetStreamFormat(tNKFORMATREQUEST* requests, int32_t first, int32_t count) override
    {
        uint8_t vf[64];
        VideoFormat_Make(vf, 0.0, 0, 1.0, m_info.png ? 1 : 0);
        return Request_PutVideo(requests, first, count, &m_header, sizeof(BITMAPINFOHEADER), vf);
    }
    HRESULT STDMETHODCALLTYPE CreateStream(INkMediaStream** out, int32_t types, int32_t stream, int32_t, int32_t,
                                           const void*) override
    {
        // The last argument is false once the reader has been closed.
        return VideoStream_Create<CImageVideoStream>(this, out, types, stream, File() != INVALID_HANDLE_VALUE);
    }

private:
    // Nothing is checked on reopening: a file replaced meanwhile by one of another size is noticed
    // in Decode.
    HRESULT Reopened(HANDLE) override { return S_OK; }

    tIMAGEINFO m_info;
    BITMAPINFOHEADER m_header;
};

// The reference keeps the reader, and with it the file handle, alive as long as the stream.
// MakeOutFormat reads through m_reader, so it comes after that is set.
CImageVideoStream::CImageVideoStream(CImageReader* reader) : m_reader(reader)
{
    m_reader->AddRef();
    VideoFormat_Make(m_videoFormat, 0.0, 0, 1.0, reader->Info().png ? 1 : 0);
    MakeOutFormat();
}

CImageVideoStream::~CImageVideoStream()
{
    NkDibFree(m_dib, 0);
    // Released last, since this may destroy the reader.
    m_reader->Release();
}

void CImageVideoStream::MakeOutFormat()
{
    const tIMAGEINFO& info = m_reader->Info();
    // Division rounds down but never below 1: a width of 100 with divisor 8 gives 12, a width of 5
    // gives 1.
    const int32_t w = info.width / m_divisor > 0 ? info.width / m_divisor : 1;
    const int32_t h = info.height / m_divisor > 0 ? info.height / m_divisor : 1;
    Dib_Make32(&m_out, w, h);
}

HRESULT CImageVideoStream::GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat,
                                     uint32_t capacity2, uint32_t* size2)
{
    EnterCriticalSection(&m_lock);
    VideoStream_PutFormat(&m_out, sizeof(m_out), m_videoFormat, header, capacity, size, videoFormat, capacity2, size2);
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

HRESULT CImageVideoStream::GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                    const void** videoFormat, int64_t* outIndex, uint32_t flags, void*)
{
    // Anything but S_OK ends the call, success codes included, so the caller then has no frame.
    if (const HRESULT hr = VideoStream_BeginGetFrame(pixels, flags); hr != S_OK)
        return hr;
    EnterCriticalSection(&m_lock);
    // Decoded under the lock, so that two threads asking at once do not both decode. After a
    // failure m_dib stays null and the next call tries again.
    if (!m_dib) {
        m_dib = m_reader->Decode();
        if (!m_dib) {
            LeaveCriticalSection(&m_lock);
            return NKFIO_E_BADDATA;
        }
    }
    uint8_t* bits = static_cast<uint8_t*>(NkDibGetBits(m_dib));
    if (m_divisor > 1) {
        // The reduced copy is kept until the divisor changes, so repeated requests cost no
        // scaling.
        if (m_scaledFor != m_divisor) {
            try {
                // m_out has to belong to the current divisor here: 1920x1080 with divisor 2 needs
                // 960 * 540 * 4 = 2,073,600 bytes.
                m_scaled.resize(m_out.biSizeImage);
            } catch (...) {
                LeaveCriticalSection(&m_lock);
                return E_OUTOFMEMORY;
            }
            Frame_Reduce(m_dib, nullptr, bits, m_divisor, m_scaled.data());
            m_scaledFor = m_divisor;
        }
        bits = m_scaled.data();
    }
    *pixels = bits;
    // Points at the member itself, so what the caller sees there changes with the next change of
    // scale.
    if (format)
        *format = &m_out;
    LeaveCriticalSection(&m_lock);
    if (videoFormat)
        *videoFormat = m_videoFormat;
    // The index asked for is not looked at; every request gets the one frame, number 0.
    if (outIndex)
        *outIndex = 0;
    return S_OK;
}

// Takes over the handle: closed here on failure, owned by the reader on success, so the caller
// must not close it in either case.
HRESULT OpenImage(HANDLE file, const wchar_t* path, INkFileReader** out, bool png)
{
    *out = nullptr;
    uint8_t head[FIO_HEAD_BYTES];
    const uint64_t size = File_GetSize(file);
    // A file shorter than the head buffer is read only as far as it goes, since File_ReadAt fails
    // on a short read.
    const uint32_t n = size < sizeof(head) ? static_cast<uint32_t>(size) : static_cast<uint32_t>(sizeof(head));
    tIMAGEINFO info = {};
    info.png = png;
    // The conditions run in order, so the header is looked at only after it has been read. The
    // product is formed in 64 bits because two allowed sides need not have a product that fits 32.
    if (size > kMaxImageFile || !File_ReadAt(file, 0, head, n) || !Image_PeekSize(head, n, &info.width, &info.height) ||
        info.width > kMaxVideoSide || info.height > kMaxVideoSide ||
        static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height) > NKDIB_MAXPIXELS) {
        CloseHandle(file);
        return NKFIO_E_BADDATA;
    }
    CImageReader* r = new (std::nothrow) CImageReader(file, path, info);
    if (!r) {
        CloseHandle(file);
        return E_OUTOFMEMORY;
    }
    *out = r;
    return S_OK;
}

HRESULT OpenPng(HANDLE file, const wchar_t* path, const tFIOOPENOPTIONS&, INkFileReader** out)
{
    return OpenImage(file, path, out, true);
}

// Differs from OpenPng only in the flag, which sets the type text and the alpha argument of the
// video format; the open options are not used.
HRESULT OpenJpeg(HANDLE file, const wchar_t* path, const tFIOOPENOPTIONS&, INkFileReader** out)
{
    return OpenImage(file, path, out, false);
}

} // namespace

const tFIOREADERDESC g_PngReaderDesc = {
    L"PNG",
    L"*.png",
    {0x5F0C81A2, 0x3B7E, 0x4D29, {0xA1, 0x64, 0x8E, 0x20, 0xC9, 0x5D, 0x13, 0x7B}},
    SniffPng,
    OpenPng,
};

// The patterns share one string, parted by semicolons; SniffJpeg goes by content and does not
// depend on them.
const tFIOREADERDESC g_JpegReaderDesc = {
    L"JPEG",
    L"*.jpg;*.jpeg;*.jfif",
    {0x9A41E6D3, 0x52C8, 0x4F07, {0xB3, 0x1D, 0x6A, 0xF0, 0x27, 0x84, 0xC9, 0x5E}},
    SniffJpeg,
    OpenJpeg,
};

} // namespace fio
