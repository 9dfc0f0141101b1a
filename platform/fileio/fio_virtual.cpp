// Readers without a file of their own: generated media (a test pattern, a solid colour, or frames
// a generator draws) and numbered image sequences whose frames are read through the readers of
// their image files.
#include "platform/fileio/fio_video.h"
#include "nkseqname.h"

#include "nkvideofx.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

namespace fio {

namespace {

// One video stream, no file: what the two readers answer alike.
class CVirtualReader : public CUnknownImpl<INkFileReader> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        static const IID* const ids[] = {&IID_INkFileReader};
        return AnswerQuery(iid, out, ids, 1);
    }
    HRESULT STDMETHODCALLTYPE GetFileObject(INkFileObject** out) override { return NkFio_NotOffered(out); }
    HRESULT STDMETHODCALLTYPE GetAttributeText(wchar_t* buffer, int32_t capacity, int32_t which, int32_t kind) override
    {
        // Only kind 2 looks at which; other kinds get the same size text whatever which says.
        if (!buffer || capacity < 1 || (kind == 2 && which != 0))
            return E_INVALIDARG;
        BITMAPINFOHEADER h = {};
        uint8_t vf[64];
        // Describe is the one place a derived reader states its format; this text and
        // GetStreamFormat are both built from it, so they agree. A format that cannot be had fails
        // the call before the buffer is touched.
        HRESULT hr = Describe(&h, vf);
        if (FAILED(hr))
            return hr;
        wchar_t text[64];
        // A 1920 by 1080 reader answers 1920x1080x32. The depth is fixed because the delivered
        // frames are described as 32-bit.
        swprintf(text, 64, L"%ldx%ldx32", static_cast<long>(h.biWidth), static_cast<long>(h.biHeight));
        return Text_Copy(buffer, capacity, text);
    }
    HRESULT STDMETHODCALLTYPE GetDataRate(void* out, int32_t size, int32_t) override { return PutRate(out, size); }
    HRESULT STDMETHODCALLTYPE GetStreamDataRate(void* out, int32_t size, int32_t, int32_t) override
    {
        return PutRate(out, size);
    }
    HRESULT STDMETHODCALLTYPE Reserved8(void*, void*, void*, void*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Close() override
    {
        // A second Close answers S_FALSE and does not run Closed again, so a derived reader frees
        // its resources once for each time it was open.
        if (!m_open)
            return S_FALSE;
        m_open = false;
        Closed();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reconnect() override { return m_open ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE Open(int32_t, int32_t) override
    {
        // The reader starts out open, so Open does something only after a Close. It just sets the
        // flag again; whatever Closed gave up has to be obtained anew by the derived reader when
        // it is needed.
        if (m_open)
            return S_FALSE;
        m_open = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved12(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFormatDescription(wchar_t* buffer, int32_t capacity) override
    {
        // Kind 1 passes the argument check of GetAttributeText, so this is the same size text.
        return GetAttributeText(buffer, capacity, 0, 1);
    }
    HRESULT STDMETHODCALLTYPE GetStreamCount(int32_t* count) override { return NkFio_Put(count, 1); }
    HRESULT STDMETHODCALLTYPE Reserved16(int32_t* out) override { return NkFio_Put(out, 2); }
    HRESULT STDMETHODCALLTYPE GetStreamFormat(tNKFORMATREQUEST* requests, int32_t first, int32_t count) override
    {
        BITMAPINFOHEADER h = {};
        uint8_t vf[64];
        HRESULT hr = Describe(&h, vf);
        // Describe comes first, so a reader without a usable format reports that failure even when
        // the request's arguments are bad as well.
        return FAILED(hr) ? hr : Request_PutVideo(requests, first, count, &h, sizeof(h), vf);
    }
    HRESULT STDMETHODCALLTYPE GetStreamType(int32_t stream, int32_t* type, int32_t* indexInType) override
    {
        if (stream != 0)
            return E_INVALIDARG;
        if (type)
            *type = NKFIO_STREAM_VIDEO;
        if (indexInType)
            *indexInType = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamOfType(int32_t indexInType, int32_t type, int32_t* stream) override
    {
        // The type is tested as a bit mask, so a request for several types, or -1 for all of them,
        // also finds the video stream.
        if (indexInType != 0 || !(type & NKFIO_STREAM_VIDEO))
            return E_INVALIDARG;
        return NkFio_Put(stream, 0);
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

protected:
    // The delivered frame header (32-bit, bottom-up) and timing record.
    virtual HRESULT Describe(BITMAPINFOHEADER* header, uint8_t videoFormat[64]) = 0;
    // Hook for giving up resources, run by Close after m_open is cleared. A destructor in this
    // base could not reach an override, so a derived reader that needs it must call it from its
    // own destructor.
    virtual void Closed() {}
    bool m_open = true;

private:
    HRESULT PutRate(void* out, int32_t size)
    {
        // The answer is 8 bytes wide, so a smaller buffer is refused rather than partly filled.
        if (!out || size < 8)
            return E_INVALIDARG;
        // There is no data rate to report, and the caller gets eight zero bytes with S_OK.
        memset(out, 0, 8);
        return S_OK;
    }
};

// ---- Generated media ----

// The frame number's bits in the first row: 32 cells of 4 pixels, white for a set bit.
void StampFrameNumber(uint8_t* bottomUp, int32_t width, int32_t height, uint32_t number)
{
    // The frame is bottom-up, so the row seen at the top is the last one in memory.
    uint8_t* top = bottomUp + static_cast<size_t>(height - 1) * width * 4;
    for (int32_t bit = 0; bit < 32; ++bit) {
        const uint8_t v = (number >> bit) & 1 ? 255 : 0;
        // Bit 0 is leftmost: number 5 has bits 0 and 2 set, so pixels 0 to 3 and 8 to 11 are white
        // and 4 to 7 black. All 32 bits need 128 pixels; a narrower frame loses the high bits, and
        // the test on width keeps the writes inside the row.
        for (int32_t x = bit * 4; x < bit * 4 + 4 && x < width; ++x) {
            top[x * 4] = top[x * 4 + 1] = top[x * 4 + 2] = v;
            top[x * 4 + 3] = 255;
        }
    }
}

class CGeneratorReader;

// Draws its frames on request into one buffer of its own. Because that buffer and the header are
// handed out by pointer, GetFrame leaves the lock entered and ReleaseFrame leaves it again; until
// then other threads can neither draw a frame nor change the scale.
class CGeneratorStream final : public CVideoStreamImpl {
public:
    explicit CGeneratorStream(CGeneratorReader* reader);
    ~CGeneratorStream() override;
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override;
    HRESULT STDMETHODCALLTYPE GetFrameRate(double* rate) override;
    HRESULT STDMETHODCALLTYPE GetFrameCount(int64_t* count) override;
    HRESULT STDMETHODCALLTYPE GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat,
                                        uint32_t capacity2, uint32_t* size2) override;
    HRESULT STDMETHODCALLTYPE GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                       const void** videoFormat, int64_t* outIndex, uint32_t flags, void*) override;
    HRESULT STDMETHODCALLTYPE ReleaseFrame(void*) override { return ReleaseHeld(); }

private:
    void ScaleChanged() override;

    // Counted reference, taken in the constructor and given back in the destructor, so the reader
    // outlives its streams.
    CGeneratorReader* m_reader;
    std::vector<uint8_t> m_frame;
    // Header of the frames at the present preview scale. ScaleChanged rewrites it, and GetFrame
    // takes its drawing size and buffer size from it, so scale, header and pixels stay in step.
    BITMAPINFOHEADER m_out = {};
    uint8_t m_videoFormat[64];
};

// Holds the fixed settings of a generated clip. Nothing changes them after construction, so the
// streams read them without a lock. Their ranges are checked in Generator_CreateReader, not here.
class CGeneratorReader final : public CVirtualReader {
public:
    CGeneratorReader(int32_t kind, int32_t width, int32_t height, double rate, int64_t length, uint32_t colour)
        : m_kind(kind), m_width(width), m_height(height), m_rate(rate), m_length(length), m_colour(colour)
    {
    }
    int32_t Kind() const { return m_kind; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    double Rate() const { return m_rate; }
    int64_t Length() const { return m_length; }
    // Length is in units of 100 ns and the count is rounded to the nearest frame: 50000000 at 25
    // frames a second gives 125. A clip shorter than half a frame rounds to 0, which GetFrame
    // allows for.
    int64_t FrameCount() const { return static_cast<int64_t>(static_cast<double>(m_length) * 1e-7 * m_rate + 0.5); }
    uint32_t Colour() const { return m_colour; }

    HRESULT STDMETHODCALLTYPE GetFileTypeText(wchar_t* buffer, int32_t capacity, int32_t) override
    {
        return Text_Copy(buffer, capacity, m_kind == 1 ? L"Test Pattern" : L"Solid Color");
    }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override { return NkFio_Put(length, m_length); }
    HRESULT STDMETHODCALLTYPE CreateStream(INkMediaStream** out, int32_t types, int32_t stream, int32_t, int32_t,
                                           const void*) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (stream != 0 || (types != -1 && !(types & NKFIO_STREAM_VIDEO)))
            return E_INVALIDARG;
        return VideoStream_Create<CGeneratorStream>(this, out, types, stream, true);
    }

protected:
    HRESULT Describe(BITMAPINFOHEADER* header, uint8_t videoFormat[64]) override
    {
        // The reader describes the full size; a preview scale belongs to a stream and shows only
        // in that stream's own header.
        Dib_Make32(header, m_width, m_height);
        VideoFormat_Make(videoFormat, m_rate, 0, 1.0, 0);
        return S_OK;
    }

private:
    int32_t m_kind;
    int32_t m_width;
    int32_t m_height;
    double m_rate;
    int64_t m_length;
    uint32_t m_colour;
};

CGeneratorStream::CGeneratorStream(CGeneratorReader* reader) : m_reader(reader)
{
    m_reader->AddRef();
    Dib_Make32(&m_out, reader->Width(), reader->Height());
    VideoFormat_Make(m_videoFormat, reader->Rate(), 0, 1.0, 0);
}

CGeneratorStream::~CGeneratorStream()
{
    m_reader->Release();
}

HRESULT CGeneratorStream::GetDuration(int64_t* length)
{
    return NkFio_Put(length, m_reader->Length());
}

HRESULT CGeneratorStream::GetFrameRate(double* rate)
{
    return NkFio_Put(rate, m_reader->Rate());
}

HRESULT CGeneratorStream::GetFrameCount(int64_t* count)
{
    return NkFio_Put(count, m_reader->FrameCount());
}

HRESULT CGeneratorStream::GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat,
                                    uint32_t capacity2, uint32_t* size2)
{
    // The lock keeps ScaleChanged from rewriting the header during the copy. The call therefore
    // waits while another thread holds a frame.
    EnterCriticalSection(&m_lock);
    VideoStream_PutFormat(&m_out, sizeof(m_out), m_videoFormat, header, capacity, size, videoFormat, capacity2, size2);
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

void CGeneratorStream::ScaleChanged()
{
    // Runs under the lock from SetPreviewScale. At a divisor of 4 a 1920 by 1080 clip becomes 480
    // by 270, and a side that would divide down to 0 becomes 1. The pixel buffer follows at the
    // next GetFrame.
    const int32_t w = m_reader->Width() / m_divisor, h = m_reader->Height() / m_divisor;
    Dib_Make32(&m_out, w > 0 ? w : 1, h > 0 ? h : 1);
}

HRESULT CGeneratorStream::GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                   const void** videoFormat, int64_t* outIndex, uint32_t flags, void*)
{
    if (const HRESULT hr = VideoStream_BeginGetFrame(pixels, flags); hr != S_OK)
        return hr;
    const int64_t count = m_reader->FrameCount();
    // When the count rounded to 0 there is no upper limit, so a very short clip still delivers a
    // picture.
    if (index < 0 || (count > 0 && index >= count))
        return S_FALSE;
    EnterCriticalSection(&m_lock);
    const int32_t w = m_out.biWidth, h = m_out.biHeight;
    try {
        // The rows are 32-bit and need no padding, so biSizeImage is exactly w * h * 4 and the
        // loops below can step through the buffer without a separate row length.
        m_frame.resize(m_out.biSizeImage);
    } catch (...) {
        // The caller gets no frame and so will not call ReleaseFrame; the lock has to be left here
        // or the stream would stay shut to other threads.
        LeaveCriticalSection(&m_lock);
        return E_OUTOFMEMORY;
    }
    uint8_t* p = m_frame.data();
    if (m_reader->Kind() == 1) {
        // Seven bars, lighter to darker, with a dark band below.
        static const uint8_t kBars[7][3] = {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
                                            {191, 0, 191},   {0, 0, 191},   {191, 0, 0}};
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = p + static_cast<size_t>(y) * w * 4;
            // Row 0 is the bottom row, so the band covers the lowest quarter of the picture.
            const bool band = y < h / 4;
            for (int32_t x = 0; x < w; ++x) {
                // Splits the width evenly with an index of 0 to 6: at 700 pixels, x = 99 gives 693
                // / 700 = 0, x = 100 gives 1 and x = 699 gives 6. The entries are in blue, green,
                // red order, so the second bar is yellow.
                const uint8_t* c = kBars[(x * 7) / w];
                row[x * 4] = band ? 16 : c[0];
                row[x * 4 + 1] = band ? 16 : c[1];
                row[x * 4 + 2] = band ? 16 : c[2];
                row[x * 4 + 3] = 255;
            }
        }
        // Has to follow the bars, because it overwrites the start of the top row. Only the low 32
        // bits of the index are stamped.
        StampFrameNumber(p, w, h, static_cast<uint32_t>(index));
    } else {
        const uint32_t c = m_reader->Colour();
        // Splits 0xAARRGGBB into memory order: 0xFF102030 becomes the bytes 30 20 10 FF. The alpha
        // of the colour is kept as given.
        const uint8_t px[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                               static_cast<uint8_t>(c >> 24)};
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
            memcpy(p + i * 4, px, 4);
    }
    // From here the lock stays entered. Hold counts the frame, and ReleaseHeld leaves the lock
    // once for that count and once for its own entry.
    Hold();
    *pixels = p;
    if (format)
        *format = &m_out;
    if (videoFormat)
        *videoFormat = m_videoFormat;
    if (outIndex)
        *outIndex = index;
    return S_OK;
}

// ---- Generated media drawn by a frame source ----

class CSourceReader;

// Hands out frames drawn by an outside source. In contrast to CGeneratorStream each frame has its
// own buffer and header, and Hold is not used, so the lock is entered only for short steps and
// frames can overlap in time and cross threads. ScaleChanged needs no override, because Describe
// works out the header afresh for each GetFormat and GetFrame.
class CSourceStream final : public CVideoStreamImpl {
public:
    explicit CSourceStream(CSourceReader* reader);
    ~CSourceStream() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override;
    HRESULT STDMETHODCALLTYPE GetFrameRate(double* rate) override;
    HRESULT STDMETHODCALLTYPE GetFrameCount(int64_t* count) override;
    HRESULT STDMETHODCALLTYPE GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat,
                                        uint32_t capacity2, uint32_t* size2) override;
    HRESULT STDMETHODCALLTYPE GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                       const void** videoFormat, int64_t* outIndex, uint32_t flags, void*) override;
    HRESULT STDMETHODCALLTYPE ReleaseFrame(void* pixels) override;
    // A generated frame is drawn at most four times smaller.
    HRESULT STDMETHODCALLTYPE SetPreviewScale(double scale) override
    {
        // Divisors 5 to 8 are refused here. A scale that matches no divisor gives 0, passes this
        // test and is refused by the base class.
        return DecodeScale_Divisor(scale) > 4 ? S_FALSE : CVideoStreamImpl::SetPreviewScale(scale);
    }

private:
    bool Scales() const override;
    // One frame handed out: its header stays with it until it comes back, from whatever thread.
    struct tHELDFRAME {
        BITMAPINFOHEADER header;
        std::vector<uint8_t> pixels;
    };
    // The delivered header and timing record for the source's present size, under the lock.
    bool Describe();

    CSourceReader* m_reader;
    // Frames handed out and not yet given back, owned by this list and touched under the lock.
    // Pointers are stored so that growing the list does not move a header whose address a caller
    // holds.
    std::vector<tHELDFRAME*> m_held;
    BITMAPINFOHEADER m_out = {};
    uint8_t m_videoFormat[64];
};

// Wraps a frame source as a reader. Nothing about the format is kept: each question goes to the
// source again through Format, so a source that changes its size, rate or length is followed at
// the next call.
class CSourceReader final : public CVirtualReader {
public:
    explicit CSourceReader(INkGeneratedFrames* source) : m_source(source) { m_source->AddRef(); }
    ~CSourceReader() override { m_source->Release(); }
    INkGeneratedFrames* Source() const { return m_source; }
    // The source's format; false when it cannot be.
    bool Format(int32_t* width, int32_t* height, double* rate, int64_t* length) const
    {
        int32_t w = 0, h = 0;
        double r = 0;
        int64_t l = 0;
        // Asks the source and checks its answer before any output is written, so on false the
        // caller's variables are unchanged. The side limit alone is not enough: 32768 by 32768
        // would need 4 GiB, while 32768 by 4096 is exactly the largest frame allowed. The negated
        // rate test also refuses NaN.
        if (FAILED(m_source->GetFrameFormat(&w, &h, &r, &l)) || w < 1 || h < 1 || w > kMaxVideoSide || h > kMaxVideoSide ||
            static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4 > kMaxVideoFrameBytes || !(r > 0) || r > 1000.0 ||
            l <= 0)
            return false;
        *width = w;
        *height = h;
        *rate = r;
        *length = l;
        return true;
    }
    int64_t FrameCount() const
    {
        int32_t w, h;
        double r;
        int64_t l;
        // One more than the whole frame steps in the length: 50000000 at 25 frames a second gives
        // 126, indexes 0 to 125. Any valid length has at least one frame, so 0 can only mean that
        // the format was refused.
        return Format(&w, &h, &r, &l) ? 1 + static_cast<int64_t>(static_cast<double>(l) * r / 1e7) : 0;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        // The generator interface is the source's own, so the pointer returned and the reference
        // counted on it belong to the source. The stream answers the same way, which lets a caller
        // reach the generator from either object.
        if (out && IsEqualIID(iid, IID_INkMediaGenerator))
            return m_source->QueryInterface(iid, out);
        return CVirtualReader::QueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE GetFileTypeText(wchar_t* buffer, int32_t capacity, int32_t) override
    {
        return Text_Copy(buffer, capacity, L"Media Generator");
    }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override
    {
        int32_t w, h;
        double r;
        int64_t l;
        return Format(&w, &h, &r, &l) ? NkFio_Put(length, l) : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE CreateStream(INkMediaStream** out, int32_t types, int32_t stream, int32_t, int32_t,
                                           const void*) override
    {
        // VideoStream_Create does the argument checks and clears out. The stream's constructor
        // takes its own reference on this reader.
        return VideoStream_Create<CSourceStream>(this, out, types, stream, true);
    }

protected:
    HRESULT Describe(BITMAPINFOHEADER* header, uint8_t videoFormat[64]) override
    {
        int32_t w, h;
        double r;
        int64_t l;
        if (!Format(&w, &h, &r, &l))
            return E_FAIL;
        Dib_Make32(header, w, h);
        VideoFormat_Make(videoFormat, r, 0, 1.0, 0);
        return S_OK;
    }

private:
    INkGeneratedFrames* m_source;
};

CSourceStream::CSourceStream(CSourceReader* reader) : m_reader(reader)
{
    m_reader->AddRef();
    // Gives the timing record a valid content before the source is asked, since Describe leaves it
    // alone when it fails.
    VideoFormat_Make(m_videoFormat, 25.0, 0, 1.0, 0);
    // Needs no lock here, as no other thread can know the object yet. A failure is not reported;
    // GetFormat and GetFrame ask again and report it then.
    Describe();
}

CSourceStream::~CSourceStream()
{
    // Frees the frames that were never given back; their pixel pointers end with the stream.
    for (tHELDFRAME* f : m_held)
        delete f;
    m_reader->Release();
}

bool CSourceStream::Scales() const
{
    // Only S_FALSE says no; any other answer, a failure code included, counts as being able to
    // scale. SetPreviewScale asks this only for divisors above 1.
    return m_reader->Source()->CanScale() != S_FALSE;
}

HRESULT CSourceStream::QueryInterface(REFIID iid, void** out)
{
    if (out && IsEqualIID(iid, IID_INkMediaGenerator))
        return m_reader->Source()->QueryInterface(iid, out);
    return CVideoStreamImpl::QueryInterface(iid, out);
}

bool CSourceStream::Describe()
{
    int32_t w, h;
    double r;
    int64_t l;
    // On failure the earlier header and record are left as they were.
    if (!m_reader->Format(&w, &h, &r, &l))
        return false;
    const int32_t dw = w / m_divisor, dh = h / m_divisor;
    Dib_Make32(&m_out, dw > 0 ? dw : 1, dh > 0 ? dh : 1);
    VideoFormat_Make(m_videoFormat, r, 0, 1.0, 0);
    return true;
}

HRESULT CSourceStream::GetDuration(int64_t* length)
{
    return m_reader->GetDuration(length);
}

HRESULT CSourceStream::GetFrameRate(double* rate)
{
    int32_t w, h;
    double r;
    int64_t l;
    return m_reader->Format(&w, &h, &r, &l) ? NkFio_Put(rate, r) : E_FAIL;
}

HRESULT CSourceStream::GetFrameCount(int64_t* count)
{
    return NkFio_Put(count, m_reader->FrameCount());
}

HRESULT CSourceStream::GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat, uint32_t capacity2,
                                 uint32_t* size2)
{
    EnterCriticalSection(&m_lock);
    // Refreshes the header first, so the answer reflects the source's present size and the scale
    // set last.
    const bool ok = Describe();
    if (ok)
        VideoStream_PutFormat(&m_out, sizeof(m_out), m_videoFormat, header, capacity, size, videoFormat, capacity2, size2);
    LeaveCriticalSection(&m_lock);
    return ok ? S_OK : E_FAIL;
}

HRESULT CSourceStream::GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                const void** videoFormat, int64_t* outIndex, uint32_t flags, void*)
{
    if (const HRESULT hr = VideoStream_BeginGetFrame(pixels, flags); hr != S_OK)
        return hr;
    const int64_t count = m_reader->FrameCount();
    // A count of 0, from a source without a valid format, refuses every index here.
    if (index < 0 || index >= count)
        return S_FALSE;
    // Frames are drawn outside the lock, each into a buffer of its own: a frame may be kept
    // while others are drawn, and be given back by another thread.
    EnterCriticalSection(&m_lock);
    const bool described = Describe();
    // Takes a copy under the lock. Buffer size, drawing size and the header handed out all come
    // from this one copy, so a change of scale during the drawing cannot make them disagree.
    BITMAPINFOHEADER header = m_out;
    LeaveCriticalSection(&m_lock);
    if (!described)
        return E_FAIL;
    tHELDFRAME* f = nullptr;
    try {
        // The pixels start as zeros, so whatever the source leaves undrawn is transparent black.
        // Both the structure and its buffer may throw; f is then still null and the delete below
        // does nothing.
        f = new tHELDFRAME{header, std::vector<uint8_t>(header.biSizeImage, 0)};
    } catch (...) {
        delete f;
        return E_OUTOFMEMORY;
    }
    // The source draws straight into the frame at the reduced size. The lock is free meanwhile, so
    // several threads may be inside the same source at once.
    const HRESULT hr = m_reader->Source()->RenderFrame(index, f->pixels.data(), header.biWidth, header.biHeight);
    if (FAILED(hr)) {
        delete f;
        return hr;
    }
    EnterCriticalSection(&m_lock);
    try {
        // The frame is listed only once it is drawn, so a failed drawing leaves nothing to take
        // back. If the list cannot grow, the frame is deleted, because ReleaseFrame could not find
        // it.
        m_held.push_back(f);
    } catch (...) {
        LeaveCriticalSection(&m_lock);
        delete f;
        return E_OUTOFMEMORY;
    }
    LeaveCriticalSection(&m_lock);
    *pixels = f->pixels.data();
    // Points into the held frame, so the header is valid exactly as long as the pixels, even after
    // a change of scale.
    if (format)
        *format = &f->header;
    if (videoFormat)
        *videoFormat = m_videoFormat;
    if (outIndex)
        *outIndex = index;
    return S_OK;
}

HRESULT CSourceStream::ReleaseFrame(void* pixels)
{
    tHELDFRAME* found = nullptr;
    EnterCriticalSection(&m_lock);
    for (size_t i = 0; i < m_held.size(); ++i) {
        // The pixel address identifies the frame, whichever thread brings it back and in whatever
        // order. A frame is at least 1 by 1 and so has a buffer; a null pointer or a second
        // release matches nothing and gives E_FAIL.
        if (m_held[i]->pixels.data() == pixels) {
            found = m_held[i];
            m_held.erase(m_held.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    LeaveCriticalSection(&m_lock);
    // The entry is already off the list, so the memory can be freed outside the lock.
    delete found;
    return found ? S_OK : E_FAIL;
}

// ---- Image sequences ----

const int32_t kMaxOpenImages = 32;

// The opened objects of one image. Both pointers are set or both are null: Image fills them
// together and Drop clears them together, so a test of stream is enough.
struct tSEQFRAME {
    INkFileReader* reader;
    INkVideoStream* stream;
};

class CSequenceReader;

// Passes each frame request on to the stream of the image concerned. Frames are guarded by the
// reader's lock, not the stream's own, because all streams of a sequence share its open images;
// holding a frame from one therefore makes the others wait.
class CSequenceStream final : public CVideoStreamImpl, public INkVideoFrameRate {
public:
    explicit CSequenceStream(CSequenceReader* reader);
    ~CSequenceStream() override;
    // Two interfaces bring in AddRef and Release; both lead to the one count of the base, so the
    // object lives as long as a pointer of either kind is held.
    ULONG STDMETHODCALLTYPE AddRef() override { return CVideoStreamImpl::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CVideoStreamImpl::Release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE SetFrameRate(double rate) override;
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override;
    HRESULT STDMETHODCALLTYPE GetFrameRate(double* rate) override;
    HRESULT STDMETHODCALLTYPE GetFrameCount(int64_t* count) override;
    HRESULT STDMETHODCALLTYPE GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat,
                                        uint32_t capacity2, uint32_t* size2) override;
    HRESULT STDMETHODCALLTYPE GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                       const void** videoFormat, int64_t* outIndex, uint32_t flags, void*) override;
    HRESULT STDMETHODCALLTYPE ReleaseFrame(void*) override;

private:
    // The images' own readers decode at full size.
    bool Scales() const override { return false; }
    CSequenceReader* m_reader;
    // Index of the image whose frame is out, -1 for none. ReleaseFrame uses it to find the image
    // stream that has to get its frame back.
    int64_t m_held = -1;
    void* m_heldPixels = nullptr;
    uint8_t m_videoFormat[64];
};

// Opens the images of a run as they are asked for and keeps a limited number of them open. The
// list has one entry per image and keeps its length for life, so Count needs no lock; the entries
// themselves and the rate are changed under the lock.
class CSequenceReader final : public CVirtualReader {
public:
    CSequenceReader(INkFileIOManager* manager, const wchar_t* first, int32_t count, double rate)
        : m_manager(manager), m_first(first), m_rate(rate > 0 ? rate : 1.0)
    {
        m_manager->AddRef();
        InitializeCriticalSection(&m_lock);
        m_frames.assign(static_cast<size_t>(count), tSEQFRAME{nullptr, nullptr});
    }
    ~CSequenceReader() override
    {
        // Releases the images while the lock still exists, and before the manager that opened them
        // is let go.
        Closed();
        DeleteCriticalSection(&m_lock);
        m_manager->Release();
    }
    void Lock() { EnterCriticalSection(&m_lock); }
    void Unlock() { LeaveCriticalSection(&m_lock); }
    int32_t Count() const { return static_cast<int32_t>(m_frames.size()); }
    double Rate() const { return m_rate; }
    // The rate is shared by all streams of the reader. The number of frames stays the same, so a
    // new rate changes the length of the sequence.
    void SetRate(double rate)
    {
        Lock();
        m_rate = rate;
        Unlock();
    }
    // 100 images at 25 frames a second last 40000000 units of 100 ns, which is 4 s.
    int64_t Length() const { return static_cast<int64_t>(Count() / m_rate * 10000000.0 + 0.5); }

    // The stream of image i, opened when needed (under the lock); null when it cannot be.
    INkVideoStream* Image(int32_t i)
    {
        if (i < 0 || i >= Count())
            return nullptr;
        tSEQFRAME& f = m_frames[static_cast<size_t>(i)];
        if (f.stream)
            return f.stream;
        // Room is made before the open, so the limit is never passed. One image is closed even if
        // the new one then fails to open.
        if (m_openCount >= kMaxOpenImages)
            CloseOne(i);
        wchar_t name[MAX_PATH];
        if (!ImageSequence_FrameName(m_first.c_str(), i, name, MAX_PATH))
            return nullptr;
        INkFileReader* reader = nullptr;
        if (FAILED(m_manager->OpenReader(name, &reader)) || !reader)
            return nullptr;
        INkMediaStream* object = nullptr;
        INkVideoStream* stream = nullptr;
        if (SUCCEEDED(reader->CreateStream(&object, NKFIO_STREAM_VIDEO, 0, 0, 0, nullptr)) && object) {
            // QueryInterface takes its own reference, so the general stream pointer can be
            // released at once, whether or not the video interface was found.
            object->QueryInterface(IID_INkVideoStream, reinterpret_cast<void**>(&stream));
            object->Release();
        }
        // Nothing is stored for an image that cannot be opened, so the next request tries the file
        // again.
        if (!stream) {
            reader->Release();
            return nullptr;
        }
        f.reader = reader;
        f.stream = stream;
        ++m_openCount;
        return stream;
    }

    HRESULT STDMETHODCALLTYPE GetFileTypeText(wchar_t* buffer, int32_t capacity, int32_t) override
    {
        return Text_Copy(buffer, capacity, L"Image Sequence");
    }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override { return NkFio_Put(length, Length()); }
    HRESULT STDMETHODCALLTYPE CreateStream(INkMediaStream** out, int32_t types, int32_t stream, int32_t, int32_t,
                                           const void*) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Refuses a wrong stream or type before any object is made; no image is opened here, so a
        // missing file shows up only when a format or frame is asked for.
        if (stream != 0 || (types != -1 && !(types & NKFIO_STREAM_VIDEO)))
            return E_INVALIDARG;
        return VideoStream_Create<CSequenceStream>(this, out, types, stream, true);
    }
    HRESULT Describe(BITMAPINFOHEADER* header, uint8_t videoFormat[64]) override
    {
        Lock();
        INkVideoStream* s = Image(0);
        uint32_t size = 0, size2 = 0;
        // The first image speaks for the whole sequence. Only the fixed header is asked for, with
        // no room for a colour table.
        HRESULT hr = s ? s->GetFormat(header, sizeof(*header), &size, videoFormat, 64, &size2) : NKFIO_E_NOTFOUND;
        Unlock();
        // The image's own record carries the image's rate. Offset 16 is where VideoFormat_Make
        // puts the rate, and the sequence's rate replaces it there.
        if (SUCCEEDED(hr))
            memcpy(videoFormat + 16, &m_rate, 8);
        return hr;
    }

protected:
    void Closed() override
    {
        // Waits for a frame held by another thread, as that thread keeps the lock until its
        // ReleaseFrame. The entries stay in the list, and Image opens them again on demand.
        Lock();
        for (tSEQFRAME& f : m_frames)
            Drop(&f);
        Unlock();
    }

private:
    void Drop(tSEQFRAME* f)
    {
        // An entry that is not open is left alone, so m_openCount always equals the number of
        // entries with a stream.
        if (f->stream) {
            f->stream->Release();
            f->reader->Release();
            f->stream = nullptr;
            f->reader = nullptr;
            --m_openCount;
        }
    }
    // Closes the open image (not keep) whose objects are least held.
    void CloseOne(int32_t keep)
    {
        tSEQFRAME* best = nullptr;
        ULONG bestRefs = 0;
        for (size_t i = 0; i < m_frames.size(); ++i) {
            tSEQFRAME& f = m_frames[i];
            if (!f.stream || static_cast<int32_t>(i) == keep)
                continue;
            f.stream->AddRef();
            f.reader->AddRef();
            // Adding a reference and releasing it again yields the present count. An image whose
            // objects are also held elsewhere shows a higher sum and is passed over while another
            // has a lower one.
            const ULONG refs = f.stream->Release() + f.reader->Release();
            // The strict comparison keeps the first of equals, so among images held alike the one
            // with the lowest index is closed.
            if (!best || refs < bestRefs) {
                best = &f;
                bestRefs = refs;
            }
        }
        if (best)
            Drop(best);
    }

    INkFileIOManager* m_manager;
    std::wstring m_first;
    double m_rate;
    CRITICAL_SECTION m_lock;
    std::vector<tSEQFRAME> m_frames;
    int32_t m_openCount = 0;
};

CSequenceStream::CSequenceStream(CSequenceReader* reader) : m_reader(reader)
{
    m_reader->AddRef();
    VideoFormat_Make(m_videoFormat, reader->Rate(), 0, 1.0, 0);
}

CSequenceStream::~CSequenceStream()
{
    m_reader->Release();
}

HRESULT CSequenceStream::QueryInterface(REFIID iid, void** out)
{
    // The base does not know this second interface. The cast matters: it selects the part of the
    // object that has the INkVideoFrameRate methods, which lies at a different address from the
    // video stream part.
    if (IsEqualIID(iid, IID_INkVideoFrameRate)) {
        if (!out)
            return E_POINTER;
        *out = static_cast<INkVideoFrameRate*>(this);
        AddRef();
        return S_OK;
    }
    return CVideoStreamImpl::QueryInterface(iid, out);
}

HRESULT CSequenceStream::SetFrameRate(double rate)
{
    // The negation refuses NaN together with zero and negative rates; 1000 itself is still
    // allowed.
    if (!(rate > 0.0) || rate > 1000.0)
        return E_INVALIDARG;
    m_reader->SetRate(rate);
    // GetFrame hands out a pointer to this record, so it is rewritten under the lock that a
    // frame's holder keeps. SetRate has already left the lock, so it is entered anew here.
    m_reader->Lock();
    VideoFormat_Make(m_videoFormat, rate, 0, 1.0, 0);
    m_reader->Unlock();
    return S_OK;
}

HRESULT CSequenceStream::GetDuration(int64_t* length)
{
    return NkFio_Put(length, m_reader->Length());
}

HRESULT CSequenceStream::GetFrameRate(double* rate)
{
    return NkFio_Put(rate, m_reader->Rate());
}

HRESULT CSequenceStream::GetFrameCount(int64_t* count)
{
    return NkFio_Put(count, static_cast<int64_t>(m_reader->Count()));
}

HRESULT CSequenceStream::GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat,
                                   uint32_t capacity2, uint32_t* size2)
{
    BITMAPINFOHEADER h = {};
    uint8_t vf[64];
    // The header is that of the first image, whichever image is read next. GetFrame passes on the
    // header of the image it reads, so a caller that must know a frame's own size takes it from
    // there.
    HRESULT hr = m_reader->Describe(&h, vf);
    return FAILED(hr) ? hr : VideoStream_PutFormat(&h, sizeof(h), vf, header, capacity, size, videoFormat, capacity2, size2);
}

HRESULT CSequenceStream::GetFrame(int64_t index, void** pixels, void* reserved, const BITMAPINFOHEADER** format,
                                  const void** videoFormat, int64_t* outIndex, uint32_t flags, void* reserved2)
{
    if (pixels)
        *pixels = nullptr;
    // The index is cut to 32 bits further down, so larger values have to be refused before that.
    if (index < 0 || index > INT32_MAX)
        return S_FALSE;
    m_reader->Lock();
    if (index >= m_reader->Count()) {
        m_reader->Unlock();
        return S_FALSE;
    }
    INkVideoStream* s = m_reader->Image(static_cast<int32_t>(index));
    if (!s) {
        m_reader->Unlock();
        return NKFIO_E_NOTFOUND;
    }
    // An image file is read as its frame 0. The record and index are not asked from the image,
    // because it would answer with its own; the sequence's are filled in below.
    HRESULT hr = s->GetFrame(0, pixels, reserved, format, nullptr, nullptr, flags, reserved2);
    // S_FALSE also means that no frame came, so anything but S_OK gives the lock back at once.
    if (hr != S_OK) {
        m_reader->Unlock();
        return hr;
    }
    // The sequence stays locked until the frame is given back.
    m_held = index;
    m_heldPixels = pixels ? *pixels : nullptr;
    if (videoFormat)
        *videoFormat = m_videoFormat;
    if (outIndex)
        *outIndex = index;
    return S_OK;
}

HRESULT CSequenceStream::ReleaseFrame(void*)
{
    // With no frame out the lock is not touched, as leaving a critical section that was not
    // entered would be an error. For the same reason the call belongs on the thread that made the
    // GetFrame, the owner of the lock.
    if (m_held < 0)
        return E_FAIL;
    INkVideoStream* s = m_reader->Image(static_cast<int32_t>(m_held));
    // The image gets the address it handed out itself, not the caller's argument.
    HRESULT hr = s ? s->ReleaseFrame(m_heldPixels) : S_OK;
    // Both fields are reset before the lock is left; afterwards another thread may enter GetFrame
    // and set them for its own frame.
    m_held = -1;
    m_heldPixels = nullptr;
    m_reader->Unlock();
    return hr;
}

} // namespace

bool ImageSequence_FrameName(const wchar_t* firstPath, int32_t offset, wchar_t* out, int32_t capacity)
{
    // Only a plain S_OK counts; any other result, even another success code, is taken as having no
    // name.
    return firstPath && out && capacity > 0 && NkSeqName_Offset(out, capacity, firstPath, offset) == S_OK;
}

HRESULT Generator_CreateReader(int32_t kind, int32_t width, int32_t height, double rate, int64_t length,
                               uint32_t colour, INkFileReader** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The reader and its streams rely on these limits: a frame's byte count fits the 32-bit
    // biSizeImage, the rate is positive and finite, and kind is either the pattern or the solid
    // colour. Each side may be 32768, but the product is limited separately.
    if ((kind != 1 && kind != 2) || width < 1 || height < 1 || width > kMaxVideoSide || height > kMaxVideoSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > kMaxVideoFrameBytes || !(rate > 0) ||
        rate > 1000.0 || length <= 0)
        return E_INVALIDARG;
    CGeneratorReader* r = new (std::nothrow) CGeneratorReader(kind, width, height, rate, length, colour);
    if (!r)
        return E_OUTOFMEMORY;
    *out = r;
    return S_OK;
}

HRESULT ImageSequence_CreateReader(INkFileIOManager* manager, const wchar_t* firstPath, int32_t count, double rate,
                                   INkFileReader** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    wchar_t probe[MAX_PATH];
    // Building the name for offset 0 tests whether the path has a number at all, without looking
    // for the file. The rate is not checked here, because the reader turns one that is not
    // positive into 1.0.
    if (!manager || !firstPath || count < 1 || count > 10000000 || !ImageSequence_FrameName(firstPath, 0, probe, MAX_PATH))
        return E_INVALIDARG;
    CSequenceReader* r;
    // The constructor copies the path and allocates the list of images, and both may throw, so a
    // null check on new would not be enough.
    try {
        r = new CSequenceReader(manager, firstPath, count, rate);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    *out = r;
    return S_OK;
}

} // namespace fio

NKAPI HRESULT NKCALL NkFileIO_CreateGeneratorReader(int32_t kind, int32_t width, int32_t height, double rate,
                                                    int64_t length, uint32_t colour, void** reader)
{
    if (!reader)
        return E_POINTER;
    // Stays null when the creation fails, so the caller's pointer is cleared on failure as well.
    // On success the caller owns the reader and releases it.
    INkFileReader* r = nullptr;
    HRESULT hr = fio::Generator_CreateReader(kind, width, height, rate, length, colour, &r);
    *reader = r;
    return hr;
}

NKAPI HRESULT NKCALL NkFileIO_CreateFrameSourceReader(IUnknown* source, void** reader)
{
    if (!reader)
        return E_POINTER;
    *reader = nullptr;
    INkGeneratedFrames* frames = nullptr;
    // The source comes as a plain IUnknown and must offer the frame interface; a null source is
    // refused before it is called.
    if (!source || FAILED(source->QueryInterface(IID_INkGeneratedFrames, reinterpret_cast<void**>(&frames))) || !frames)
        return E_INVALIDARG;
    auto* r = new (std::nothrow) fio::CSourceReader(frames);
    // The reader has taken its own reference by now. If it could not be allocated, this gives back
    // the only one taken here.
    frames->Release();
    if (!r)
        return E_OUTOFMEMORY;
    int32_t w, h;
    double rate;
    int64_t length;
    // Asks for the format once, so that a source with an unusable size, rate or length is refused
    // now. Releasing the reader then also gives up its reference to the source.
    if (!r->Format(&w, &h, &rate, &length)) {
        r->Release();
        return E_INVALIDARG;
    }
    *reader = static_cast<INkFileReader*>(r);
    return S_OK;
}

NKAPI HRESULT NKCALL NkFileIO_CreateImageSequenceReader(void* manager, const wchar_t* firstPath, int32_t count,
                                                        double rate, void** reader)
{
    if (!reader)
        return E_POINTER;
    INkFileReader* r = nullptr;
    // The manager arrives as a bare pointer and is cast without a query, so it must be exactly an
    // INkFileIOManager pointer. The reader adds its own reference, and the caller keeps the one it
    // has.
    HRESULT hr = fio::ImageSequence_CreateReader(static_cast<INkFileIOManager*>(manager), firstPath, count, rate, &r);
    *reader = r;
    return hr;
}

NKAPI int32_t NKCALL NkFileIO_GetImageSequenceFrameName(const wchar_t* firstPath, int32_t offset, wchar_t* out,
                                                        int32_t capacity)
{
    // Turns the result into a plain 1 or 0. Null pointers and a capacity of 0 or less give 0.
    return fio::ImageSequence_FrameName(firstPath, offset, out, capacity) ? 1 : 0;
}
