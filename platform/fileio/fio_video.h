// What the video readers share: the 64-byte timing record, decode scales and frame reduction.
#pragma once

#include "platform/fileio/fio_internal.h"

#include <stdint.h>

namespace fio {

// Room for a frame header and 256 colours.
const uint32_t kVideoFormatArea = 1064;
// Largest frame side any reader accepts.
const int32_t kMaxVideoSide = 32768;
// 5 s, the usual length of a new still image.
const int64_t kStillLength = 50000000;
// A frame is one allocation: at most a quarter of the address space.
const uint64_t kMaxVideoFrameBytes = 0x20000000ull;

// Fills the 64-byte timing record: size, -1, 0, field order, rate, aspect, alpha type.
void VideoFormat_Make(uint8_t out[64], double rate, int32_t fieldOrder, double pixelAspect, int32_t alphaType);
// The divisor of a decode scale 1/d for d of 1 to 8 (within a millionth); 0 for other scales.
int32_t DecodeScale_Divisor(double scale);
// Bytes of one row of a width at a bit count (rows are DWORD aligned).
uint32_t Dib_RowBytes(int32_t width, int32_t bits);
// True for a frame header the readers can hand out or reduce without a decoder: 8, 16, 24 or
// 32 bits of BI_RGB (or 16/32-bit bit fields), a size within kMaxVideoSide.
bool Dib_IsPlain(const BITMAPINFOHEADER* h);
// Reduces a plain frame (its pixels as GDI lays them out for the header) by the divisor into a
// 32-bit bottom-up frame of (width / d) x (height / d), at least 1 x 1, taking every d-th pixel.
void Frame_Reduce(const BITMAPINFOHEADER* h, const RGBQUAD* colours, const uint8_t* bits, int32_t divisor,
                  uint8_t* out);
// Fills a 32-bit bottom-up header of the size.
void Dib_Make32(BITMAPINFOHEADER* h, int32_t width, int32_t height);

// The operations every video stream of this layer answers alike: its lock, the frame held from
// GetFrame to ReleaseFrame, and decode scales of 1/1 to 1/8.
class CVideoStreamImpl : public CSingleStreamImpl<INkVideoStream, NKFIO_STREAM_VIDEO> {
public:
    CVideoStreamImpl() { InitializeCriticalSection(&m_lock); }
    ~CVideoStreamImpl() override { DeleteCriticalSection(&m_lock); }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
    // A scale this stream does not decode at is refused (S_FALSE).
    HRESULT STDMETHODCALLTYPE SetPreviewScale(double scale) override
    {
        const int32_t d = DecodeScale_Divisor(scale);
        if (!d || (d > 1 && !Scales()))
            return S_FALSE;
        EnterCriticalSection(&m_lock);
        if (d != m_divisor) {
            m_divisor = d;
            ScaleChanged();
        }
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPreviewScale(double* scale) override
    {
        EnterCriticalSection(&m_lock);
        const double s = 1.0 / m_divisor;
        LeaveCriticalSection(&m_lock);
        return NkFio_Put(scale, s);
    }

protected:
    virtual bool Scales() const { return true; }
    // Called under the lock when the divisor changed.
    virtual void ScaleChanged() {}
    // GetFrame succeeded with the lock entered: it stays held until ReleaseFrame. A thread may
    // hold several frames (each GetFrame one entry of the lock), and each ReleaseFrame gives one
    // back, so that no entry outlives its frame and locks the stream against other threads.
    void Hold() { ++m_held; }
    int32_t HeldCount() const { return m_held; }
    // Called under the lock when the last held frame is given back.
    virtual void Unheld() {}
    // Gives a held frame back: E_FAIL when none is held (or another thread holds it).
    HRESULT ReleaseHeld()
    {
        if (!TryEnterCriticalSection(&m_lock))
            return E_FAIL;
        const bool held = m_held > 0;
        if (held) {
            if (--m_held == 0)
                Unheld();
            LeaveCriticalSection(&m_lock);   // the hold of GetFrame
        }
        LeaveCriticalSection(&m_lock);
        return held ? S_OK : E_FAIL;
    }

    CRITICAL_SECTION m_lock;
    int32_t m_divisor = 1;

private:
    int32_t m_held = 0;
};

// A reader over one file of one video stream: the operations the file readers answer alike.
class CVideoFileReaderImpl : public CFileReaderImpl {
public:
    CVideoFileReaderImpl(HANDLE file, const wchar_t* path) : CFileReaderImpl(file, path, NKFIO_STREAM_VIDEO) {}
    HRESULT STDMETHODCALLTYPE GetFileObject(INkFileObject** out) override { return NkFio_NotOffered(out); }
    HRESULT STDMETHODCALLTYPE Reserved12(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFormatDescription(wchar_t* buffer, int32_t capacity) override
    {
        return GetAttributeText(buffer, capacity, 0, 1);
    }
    HRESULT STDMETHODCALLTYPE Reserved16(int32_t* out) override
    {
        if (out)
            *out = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckFormat(int32_t stream, int32_t, int32_t, const void*) override
    {
        return stream == 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetMetadata(INkMetadata** out) override
    {
        if (out)
            *out = nullptr;
        return E_FAIL;
    }
};

// The checks every stream's GetFrame starts with: S_OK when the frame is to be made, otherwise the
// answer to give (flag 2 is answered S_FALSE by all of ours).
inline HRESULT VideoStream_BeginGetFrame(void** pixels, uint32_t flags)
{
    if (pixels)
        *pixels = nullptr;
    if (flags & 2)
        return S_FALSE;
    return pixels ? S_OK : E_POINTER;
}

// Copies a frame header of bytes and a timing record out as GetFormat hands them.
HRESULT VideoStream_PutFormat(const void* source, uint32_t bytes, const uint8_t* videoFormat, void* header,
                              uint32_t capacity, uint32_t* size, void* videoFormatOut, uint32_t capacity2,
                              uint32_t* size2);
// Answers one stream's format request: the frame header of bytes and the 64-byte timing record.
void Request_PutVideoFormat(tNKFORMATREQUEST* r, const void* header, uint32_t bytes, const uint8_t* videoFormat);
// Answers the format request of a reader's one video stream.
HRESULT Request_PutVideo(tNKFORMATREQUEST* requests, int32_t first, int32_t count, const void* header, uint32_t bytes,
                         const uint8_t* videoFormat);
// A reader's stream object of class S: stream 0 asked for as video (or any type).
template <class S, class R>
HRESULT VideoStream_Create(R* reader, INkMediaStream** out, int32_t types, int32_t stream, bool open)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (stream != 0 || (types != -1 && !(types & NKFIO_STREAM_VIDEO)))
        return E_INVALIDARG;
    if (!open)
        return E_UNEXPECTED;
    S* s = new (std::nothrow) S(reader);
    if (!s)
        return E_OUTOFMEMORY;
    *out = s;
    return S_OK;
}

// A still image's frame size from the first bytes of a PNG or JPEG file (0 when not found).
bool Image_PeekSize(const uint8_t* bytes, uint32_t size, int32_t* width, int32_t* height);

// The stand-alone readers of generated media: one video stream of BGRA frames drawn per frame
// number. kind 1 test pattern (bars with the frame number drawn and its bits in the first
// row), kind 2 solid colour (colour as 0xAARRGGBB).
HRESULT Generator_CreateReader(int32_t kind, int32_t width, int32_t height, double rate, int64_t length,
                               uint32_t colour, INkFileReader** out);
// A reader of a numbered run of images named from firstPath: count frames at the rate; each
// frame is read through the manager's reader for its file.
HRESULT ImageSequence_CreateReader(INkFileIOManager* manager, const wchar_t* firstPath, int32_t count, double rate,
                                   INkFileReader** out);
// The name of frame offset of the run firstPath starts (its number + offset, padded to the digit
// count of firstPath's number); false without a number in the name.
bool ImageSequence_FrameName(const wchar_t* firstPath, int32_t offset, wchar_t* out, int32_t capacity);

} // namespace fio
