// BMP files: one still-image video stream (frame rate 0, one frame), uncompressed or with bit
// fields, 1 to 32 bits per pixel. Frames are handed out bottom-up whatever the file's order.
#include "platform/fileio/fio_bmp.h"
#include "platform/fileio/fio_video.h"

#include <string.h>
#include <wchar.h>
#include <stdio.h>

namespace fio {

namespace {

const int32_t kMaxDimension = kMaxVideoSide;
const uint32_t kFormatArea = kVideoFormatArea;
// A frame is one allocation: it must fit half the address space, whatever the file's size.
const uint64_t kMaxFrameBytes = static_cast<uint64_t>(SIZE_MAX) / 2;

// Put together byte by byte, so it works at an unaligned address and in either host byte order.
// Each byte is widened before its shift, since shifting a promoted int left by 24 could reach the
// sign bit. Bytes 36 04 00 00 give 0x436, or 1078.
inline uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Needs 18 bytes: the 14-byte file header and the 4-byte size that opens the info header.
// Accepting only the listed sizes also bounds that size at 124, which Bmp_ReadLayout relies on for
// its buffer.
int Sniff(const uint8_t* head, uint32_t size)
{
    if (size < 18 || head[0] != 'B' || head[1] != 'M')
        return 0;
    uint32_t hdr = Le32(head + 14);
    return hdr == 12 || hdr == 40 || hdr == 52 || hdr == 56 || hdr == 108 || hdr == 124;
}

using tBMPINFO = tBMPLAYOUT;
static_assert(kBmpFormatArea == kFormatArea, "a BMP's format fits the video format area");

// The 64-byte video timing record of a still image: progressive, frame rate 0, square pixels.
void StillVideoFormat(uint8_t out[64])
{
    VideoFormat_Make(out, 0.0, 0, 1.0, 0);
}

class CBmpReader;

// Loads the frame on the first GetFrame and keeps it until destruction, so repeated requests cost
// no further file reads.
class CBmpVideoStream final : public CVideoStreamImpl {
public:
    explicit CBmpVideoStream(CBmpReader* reader);
    ~CBmpVideoStream() override;

    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override { return NkFio_Put(length, kStillLength); }
    HRESULT STDMETHODCALLTYPE GetFrameRate(double* rate) override { return NkFio_Put(rate, 0.0); }
    HRESULT STDMETHODCALLTYPE GetFrameCount(int64_t* count) override { return NkFio_Put(count, 1); }
    HRESULT STDMETHODCALLTYPE GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat,
                                        uint32_t capacity2, uint32_t* size2) override;
    HRESULT STDMETHODCALLTYPE GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                       const void** videoFormat, int64_t* outIndex, uint32_t flags, void*) override;
    // The pixels belong to the stream, not the caller, so there is nothing to give back here. The
    // pointer stays good until the stream is destroyed.
    HRESULT STDMETHODCALLTYPE ReleaseFrame(void*) override { return S_OK; }

private:
    bool Scales() const override { return false; }

    // Counted reference, taken in the constructor and dropped in the destructor. It keeps the
    // layout that GetFrame points into alive.
    CBmpReader* m_reader;
    // Null until a load has fully succeeded; set under m_lock.
    uint8_t* m_pixels = nullptr;
    uint8_t m_videoFormat[64];
};

class CBmpReader final : public CVideoFileReaderImpl {
public:
    CBmpReader(HANDLE file, const wchar_t* path, const tBMPINFO& info)
        : CVideoFileReaderImpl(file, path), m_info(info)
    {
    }
    // The layout is not changed after construction, so streams read it without a lock.
    const tBMPINFO& Info() const { return m_info; }
    HRESULT STDMETHODCALLTYPE GetFileTypeText(wchar_t* buffer, int32_t capacity, int32_t) override
    {
        return Text_Copy(buffer, capacity, L"Bitmap");
    }
    HRESULT STDMETHODCALLTYPE GetAttributeText(wchar_t* buffer, int32_t capacity, int32_t which, int32_t kind) override
    {
        // Kind 2 has a text only for item 0; for other kinds the item number is not looked at.
        if (!buffer || capacity < 1 || (kind == 2 && which != 0))
            return E_INVALIDARG;
        const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(m_info.format);
        wchar_t text[64];
        // Gives, for example, 640x480x24. The height is positive even for a top-down file, because
        // the layout stores it that way.
        swprintf(text, 64, L"%ldx%ldx%u", static_cast<long>(h->biWidth), static_cast<long>(h->biHeight),
                 static_cast<unsigned>(h->biBitCount));
        return Text_Copy(buffer, capacity, text);
    }
    HRESULT STDMETHODCALLTYPE GetDataRate(void* out, int32_t size, int32_t) override
    {
        return PutDataRate(out, size, 0);
    }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override { return NkFio_Put(length, kStillLength); }
    HRESULT STDMETHODCALLTYPE GetStreamFormat(tNKFORMATREQUEST* requests, int32_t first, int32_t count) override
    {
        uint8_t vf[64];
        StillVideoFormat(vf);
        return Request_PutVideo(requests, first, count, m_info.format, m_info.cbFormat, vf);
    }
    HRESULT STDMETHODCALLTYPE CreateStream(INkMediaStream** out, int32_t types, int32_t stream, int32_t, int32_t,
                                           const void*) override
    {
        return VideoStream_Create<CBmpVideoStream>(this, out, types, stream, File() != INVALID_HANDLE_VALUE);
    }

private:
    // The header is not parsed again: the stored layout stays in force and only the size is
    // checked. With pixels at 54, a stride of 1920 and 480 rows, the file must still hold 921654
    // bytes.
    HRESULT Reopened(HANDLE file) override
    {
        uint64_t need = m_info.pixelOffset + static_cast<uint64_t>(m_info.stride) * static_cast<uint64_t>(m_info.height);
        return File_GetSize(file) < need ? NKFIO_E_BADDATA : S_OK;
    }

    tBMPINFO m_info;
};

CBmpVideoStream::CBmpVideoStream(CBmpReader* reader) : m_reader(reader)
{
    m_reader->AddRef();
    StillVideoFormat(m_videoFormat);
}

CBmpVideoStream::~CBmpVideoStream()
{
    delete[] m_pixels;
    m_reader->Release();
}

HRESULT CBmpVideoStream::GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat,
                                   uint32_t capacity2, uint32_t* size2)
{
    const tBMPINFO& info = m_reader->Info();
    return VideoStream_PutFormat(info.format, info.cbFormat, m_videoFormat, header, capacity, size, videoFormat,
                                 capacity2, size2);
}

// The index is ignored, as there is one frame; outIndex reports 0 whatever was asked for.
HRESULT CBmpVideoStream::GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                  const void** videoFormat, int64_t* outIndex, uint32_t flags, void*)
{
    // Tests against S_OK rather than FAILED, so a success code other than S_OK also ends the call
    // before any loading.
    if (const HRESULT hr = VideoStream_BeginGetFrame(pixels, flags); hr != S_OK)
        return hr;
    const tBMPINFO& info = m_reader->Info();
    // Held through the whole load, so that two threads asking at once do not both allocate and
    // read the frame.
    EnterCriticalSection(&m_lock);
    if (!m_pixels) {
        uint64_t bytes = static_cast<uint64_t>(info.stride) * static_cast<uint64_t>(info.height);
        // Zeroed first: a file read into pages never touched is several times slower under Wine.
        uint8_t* p = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]();
        if (!p) {
            LeaveCriticalSection(&m_lock);
            return E_OUTOFMEMORY;
        }
        bool ok;
        // Rows are read one at a time and stored in reverse: with 480 rows, file row 0 lands in
        // buffer row 479. A bottom-up file already has the wanted order and is read in one go.
        if (info.topDown) {
            ok = true;
            for (int32_t y = 0; y < info.height && ok; ++y)
                ok = File_ReadAt(m_reader->File(), info.pixelOffset + static_cast<uint64_t>(y) * info.stride,
                                 p + static_cast<size_t>(info.height - 1 - y) * info.stride, info.stride);
        } else {
            ok = File_ReadAt(m_reader->File(), info.pixelOffset, p, static_cast<uint32_t>(bytes));
        }
        // m_pixels is still null here, so a later call tries the load again instead of handing out
        // a partly filled frame.
        if (!ok) {
            delete[] p;
            LeaveCriticalSection(&m_lock);
            return NKFIO_E_BADDATA;
        }
        m_pixels = p;
    }
    // Once set, m_pixels stays the same until the destructor, so it can be read after the lock is
    // released.
    LeaveCriticalSection(&m_lock);
    *pixels = m_pixels;
    if (format)
        *format = reinterpret_cast<const BITMAPINFOHEADER*>(info.format);
    if (videoFormat)
        *videoFormat = m_videoFormat;
    if (outIndex)
        *outIndex = 0;
    return S_OK;
}

// Adapts File_ReadAt to the callback Bmp_ReadLayout expects. The context is the handle itself, not
// a pointer to one.
bool ReadFromFile(void* file, uint64_t offset, void* buffer, uint32_t bytes)
{
    return File_ReadAt(static_cast<HANDLE>(file), offset, buffer, bytes);
}

// Takes over the handle: it is closed here on either failure, and handed to the reader on success.
// The caller must not close it after a failure.
HRESULT Open(HANDLE file, const wchar_t* path, const tFIOOPENOPTIONS&, INkFileReader** out)
{
    *out = nullptr;
    tBMPINFO info = {};
    HRESULT hr = Bmp_ReadLayout(ReadFromFile, file, File_GetSize(file), &info);
    if (FAILED(hr)) {
        CloseHandle(file);
        return hr;
    }
    CBmpReader* r = new (std::nothrow) CBmpReader(file, path, info);
    if (!r) {
        CloseHandle(file);
        return E_OUTOFMEMORY;
    }
    *out = r;
    return S_OK;
}

} // namespace

// Reads through the callback only, so the source need not be a file. The layout is cleared first
// and filled along the way; after a failure it may be partly filled and must not be used.
HRESULT Bmp_ReadLayout(PFNBMPREAD read, void* context, uint64_t fileSize, tBMPLAYOUT* layout)
{
    tBMPLAYOUT& info = *layout;
    info = {};
    // Room for the file header and the largest info header Sniff accepts.
    uint8_t head[14 + 124];
    if (fileSize < 14 + 12 || !read(context, 0, head, 18) || !Sniff(head, 18))
        return NKFIO_E_BADDATA;
    const uint32_t hdrSize = Le32(head + 14);
    if (fileSize < 14 + static_cast<uint64_t>(hdrSize) || !read(context, 14, head + 14, hdrSize))
        return NKFIO_E_BADDATA;
    const uint8_t* h = head + 14;
    int32_t width, height;
    uint16_t planes, bits;
    uint32_t compression = BI_RGB, clrUsed = 0;
    // The 12-byte header has 16-bit sides, the width unsigned and the height signed. It has no
    // compression or colour count, so the defaults set above stand.
    if (hdrSize == 12) {
        width = Le16(h + 4);
        height = static_cast<int16_t>(Le16(h + 6));
        planes = Le16(h + 8);
        bits = Le16(h + 10);
    } else {
        width = static_cast<int32_t>(Le32(h + 4));
        height = static_cast<int32_t>(Le32(h + 8));
        planes = Le16(h + 12);
        bits = Le16(h + 14);
        compression = Le32(h + 16);
        clrUsed = Le32(h + 32);
    }
    const bool topDown = height < 0;
    // INT32_MIN has no positive counterpart, so it must be refused before the negation below.
    if (height == INT32_MIN)
        return NKFIO_E_BADDATA;
    if (topDown)
        height = -height;
    if (width < 1 || width > kMaxDimension || height < 1 || height > kMaxDimension || planes != 1)
        return NKFIO_E_BADDATA;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return NKFIO_E_BADDATA;
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bits == 16 || bits == 32)))
        return NKFIO_E_BADDATA;
    uint32_t colours = 0;
    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        // A count of zero means the full table: 16 colours at 4 bits, 256 at 8. Refusing more than
        // that keeps the reads below within the 256-entry rgb buffer. Above 8 bits the count is
        // ignored and no table is read.
        colours = clrUsed ? clrUsed : most;
        if (colours > most)
            return NKFIO_E_BADDATA;
    }
    BITMAPINFOHEADER* out = reinterpret_cast<BITMAPINFOHEADER*>(info.format);
    out->biSize = sizeof(BITMAPINFOHEADER);
    out->biWidth = width;
    // Positive means bottom-up, which is how GetFrame delivers rows; the file's own order is kept
    // in topDown.
    out->biHeight = height;
    out->biPlanes = 1;
    out->biBitCount = bits;
    out->biCompression = compression;
    out->biClrUsed = colours;
    // Rows are padded to a multiple of four bytes. Width 3 at 24 bits is 72 bits, which rounds up
    // to three 32-bit words, so 12 bytes of which 9 carry pixels.
    const uint32_t stride = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
    const uint64_t frameBytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
    if (frameBytes > kMaxFrameBytes)
        return NKFIO_E_BADDATA;
    out->biSizeImage = static_cast<uint32_t>(frameBytes);
    // Whatever follows the header in the format block goes here: three bit masks or the colour
    // table, never both.
    uint8_t* tail = info.format + sizeof(BITMAPINFOHEADER);
    const uint64_t tableOffset = 14 + static_cast<uint64_t>(hdrSize);
    uint64_t tableEnd = tableOffset;
    // Headers of 56 bytes and up carry a fourth mask at offset 52. It is recorded whatever the
    // compression.
    if (hdrSize >= 56) {
        info.hasAlphaMask = true;
        info.alphaMask = Le32(h + 52);
    }
    if (compression == BI_BITFIELDS) {
        // The masks follow a 40-byte header; larger headers hold them inside.
        if (hdrSize >= 52) {
            memcpy(tail, h + 40, 12);
        } else if (!read(context, tableOffset, tail, 12)) {
            return NKFIO_E_BADDATA;
        } else {
            // Only masks stored outside the header move the earliest pixel position, here from 54
            // to 66.
            tableEnd += 12;
        }
        info.cbFormat = sizeof(BITMAPINFOHEADER) + 12;
    } else if (colours) {
        if (hdrSize == 12) {
            // Core files store three bytes per colour.
            uint8_t rgb[256 * 3];
            if (!read(context, tableOffset, rgb, colours * 3))
                return NKFIO_E_BADDATA;
            // Widens each entry to the four-byte form of the output format, with the fourth byte
            // zero, so users of the format see one table layout for all header sizes.
            for (uint32_t i = 0; i < colours; ++i) {
                tail[i * 4 + 0] = rgb[i * 3 + 0];
                tail[i * 4 + 1] = rgb[i * 3 + 1];
                tail[i * 4 + 2] = rgb[i * 3 + 2];
                tail[i * 4 + 3] = 0;
            }
            tableEnd += colours * 3;
        } else {
            if (!read(context, tableOffset, tail, colours * 4))
                return NKFIO_E_BADDATA;
            // With a 40-byte header and 256 colours the table ends at 54 + 1024 = 1078.
            tableEnd += colours * 4;
        }
        info.cbFormat = sizeof(BITMAPINFOHEADER) + colours * 4;
    } else {
        info.cbFormat = sizeof(BITMAPINFOHEADER);
    }
    info.pixelOffset = Le32(head + 10);
    info.stride = stride;
    info.height = height;
    info.topDown = topDown;
    // The pixels begin after the masks and colours and end inside the file.
    const uint64_t need = info.pixelOffset + frameBytes;
    // A gap between the table and the pixels is allowed, but an overlap is not. The sum is taken
    // in 64 bits, so a large offset cannot wrap round and pass the size test.
    if (info.pixelOffset < tableEnd || need > fileSize)
        return NKFIO_E_BADDATA;
    return S_OK;
}

// Sniff looks at the first bytes only, so a file it accepts can still be refused by Open, which
// checks the whole layout.
const tFIOREADERDESC g_BmpReaderDesc = {
    L"Bitmap",
    L"*.bmp;*.dib",
    {0x7B1E44C9, 0x2F0D, 0x4A63, {0x8E, 0x15, 0xD2, 0x6C, 0x39, 0xA0, 0x5B, 0x47}},
    Sniff,
    Open,
};

} // namespace fio
