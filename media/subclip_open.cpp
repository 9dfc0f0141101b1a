// Opening a "META:\SubClip" pseudo-file: a reader that owns no file and shows a stretch of its parent
// media, forwards or backwards. Every stream it hands out wraps the parent's stream, with the range's
// length and positions mapped into the parent's range.
#include "media/media_meta_readers.h"
#include "nkrefcount.h"

#include "framework/mem.h"
#include "nkfileio.h"

#include <math.h>
#include <string.h>

#include <new>

namespace {

// Reading at or past the end of the subclip.
constexpr HRESULT kPastEnd = static_cast<HRESULT>(0x800A0026);
// Rate of a stream that is neither audio nor video: it never limits the rounding.
constexpr double kOtherStreamRate = 1e9;
constexpr int32_t kMaxStreams = 256;
// Open mode of the parent reader.
constexpr int32_t kOpenMode = 32;

template <class T, class... A>
T* NewObject(A... args)
{
    void* block = Mem_Alloc(sizeof(T));
    return block ? new (block) T(args...) : nullptr;
}

template <class T>
void DeleteObject(T* object)
{
    object->~T();
    Mem_Free(object);
}

int64_t UnitsToTime(int64_t count, double rate)
{
    return static_cast<int64_t>(floor(static_cast<double>(count) / rate * 1e7 + 0.5));
}

// The nearest whole unit (sample or frame) of the rate to a time.
int64_t TimeToUnits(int64_t time, double rate)
{
    return static_cast<int64_t>(floor(static_cast<double>(time) * rate / 1e7 + 0.5));
}

// A time rounded to a whole number of periods of the rate, keeping its sign.
int64_t RoundTimeToRate(int64_t time, double rate)
{
    if (!(rate > 0.0))
        return time;
    int64_t result = UnitsToTime(TimeToUnits(time < 0 ? -time : time, rate), rate);
    return time < 0 ? -result : result;
}

void SwapFieldOrder(tVIDEOFORMATDESC* desc)
{
    if (desc->nCode == 1)
        desc->nCode = 2;
    else if (desc->nCode == 2)
        desc->nCode = 1;
}

// Counting shared by the reader and its stream wrappers.
template <class I>
class CCounted : public I {
public:
    virtual ~CCounted() = default;
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG left = m_refs.Release();
        if (left == 0)
            DeleteObject(this);
        return static_cast<ULONG>(left);
    }

protected:
    HRESULT Answer(REFIID iid, void** out, const IID& a, const IID& b)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, a) && !IsEqualIID(iid, b))
            return E_NOINTERFACE;
        *out = static_cast<I*>(this);
        AddRef();
        return S_OK;
    }

private:
    CNkRefCount m_refs;
};

// A stream of the subclip over one of its parent's: what is not mapped is forwarded; the range
// starts at 0 and lasts count units of the rate.
template <class I>
class CSubclipStream : public CCounted<I> {
public:
    CSubclipStream(I* parent, int64_t first, int64_t count, double rate, int32_t reversed)
        : m_parent(parent), m_first(first), m_count(count), m_rate(rate), m_reversed(reversed)
    {
    }
    ~CSubclipStream() override { SafeRelease(m_parent); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return this->Answer(iid, out, StreamIid(), IID_INkMediaStream);
    }
    HRESULT STDMETHODCALLTYPE GetFormatObject(IUnknown** out) override { return m_parent->GetFormatObject(out); }
    HRESULT STDMETHODCALLTYPE Flush() override { return m_parent->Flush(); }
    HRESULT STDMETHODCALLTYPE GetProxyAdvice(uint32_t* advice) override { return m_parent->GetProxyAdvice(advice); }
    HRESULT STDMETHODCALLTYPE GetStreamKind(int32_t* type, int32_t* number, int32_t* reserved) override
    {
        return m_parent->GetStreamKind(type, number, reserved);
    }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override
    {
        if (!length)
            return E_POINTER;
        if (!(m_rate > 0.0))
            return E_FAIL;
        *length = UnitsToTime(m_count, m_rate);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStart(int64_t* start) override { return NkFio_Put(start, 0); }
    HRESULT STDMETHODCALLTYPE Reserved9() override { return m_parent->Reserved9(); }
    HRESULT STDMETHODCALLTYPE Reserved10() override { return m_parent->Reserved10(); }

protected:
    static const IID& StreamIid();
    I* m_parent;
    int64_t m_first;
    int64_t m_count;
    double m_rate;
    int32_t m_reversed;
};

template <>
const IID& CSubclipStream<INkVideoStream>::StreamIid()
{
    return IID_INkVideoStream;
}
template <>
const IID& CSubclipStream<INkAudioStream>::StreamIid()
{
    return IID_INkAudioStream;
}

// Frames of the parent's video stream in the range, the first one at subclip frame 0 (or the last
// one, reversed).
class CSubclipVideo final : public CSubclipStream<INkVideoStream> {
public:
    using CSubclipStream::CSubclipStream;

    HRESULT STDMETHODCALLTYPE Reserved11() override { return m_parent->Reserved11(); }
    HRESULT STDMETHODCALLTYPE GetFrameRate(double* rate) override { return NkFio_Put(rate, m_rate); }
    HRESULT STDMETHODCALLTYPE GetFrameCount(int64_t* count) override { return NkFio_Put(count, m_count); }
    HRESULT STDMETHODCALLTYPE GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat,
                                        uint32_t capacity2, uint32_t* size2) override
    {
        HRESULT hr = m_parent->GetFormat(header, capacity, size, videoFormat, capacity2, size2);
        if (SUCCEEDED(hr) && m_reversed && videoFormat && capacity2 >= sizeof(tVIDEOFORMATDESC))
            SwapFieldOrder(static_cast<tVIDEOFORMATDESC*>(videoFormat));
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetFrame(int64_t index, void** pixels, void* reserved, const BITMAPINFOHEADER** format,
                                       const void** videoFormat, int64_t* outIndex, uint32_t flags,
                                       void* reserved2) override
    {
        if (outIndex)
            *outIndex = -1;
        if (index < 0 || index >= m_count)
            return E_FAIL;
        int64_t mapped = m_reversed ? m_first + m_count - 1 - index : m_first + index;
        const void* parentFormat = nullptr;
        int64_t parentIndex = -1;
        HRESULT hr = m_parent->GetFrame(mapped, pixels, reserved, format, videoFormat ? &parentFormat : nullptr,
                                        &parentIndex, flags, reserved2);
        if (FAILED(hr))
            return hr;
        if (outIndex)
            *outIndex = index;
        if (videoFormat) {
            memset(&m_format, 0, sizeof(m_format));
            if (parentFormat) {
                int32_t bytes = *static_cast<const int32_t*>(parentFormat);
                if (bytes <= 0 || bytes > 63)
                    bytes = sizeof(m_format);
                memcpy(&m_format, parentFormat, static_cast<size_t>(bytes));
                if (m_reversed)
                    SwapFieldOrder(&m_format);
                *videoFormat = &m_format;
            } else {
                *videoFormat = nullptr;
            }
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE ReleaseFrame(void* pixels) override { return m_parent->ReleaseFrame(pixels); }
    HRESULT STDMETHODCALLTYPE Reserved17() override { return m_parent->Reserved17(); }
    HRESULT STDMETHODCALLTYPE Reserved18() override { return m_parent->Reserved18(); }
    HRESULT STDMETHODCALLTYPE Reserved19() override { return m_parent->Reserved19(); }
    HRESULT STDMETHODCALLTYPE SetPreviewScale(double scale) override { return m_parent->SetPreviewScale(scale); }
    HRESULT STDMETHODCALLTYPE GetPreviewScale(double* scale) override { return m_parent->GetPreviewScale(scale); }

private:
    tVIDEOFORMATDESC m_format = {};
};

// Samples of the parent's audio stream in the range, in the parent's delivered format.
class CSubclipAudio final : public CSubclipStream<INkAudioStream> {
public:
    using CSubclipStream::CSubclipStream;

    HRESULT STDMETHODCALLTYPE GetSampleCount(int64_t* count) override { return NkFio_Put(count, m_count); }
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format, uint32_t capacity, uint32_t* size) override
    {
        return m_parent->GetFormat(format, capacity, size);
    }
    HRESULT STDMETHODCALLTYPE Reserved13() override { return m_parent->Reserved13(); }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return m_parent->Reserved14(); }
    // A subclip is read through its parent's samples, never straight from the file.
    HRESULT STDMETHODCALLTYPE GetFileAccess(HANDLE* file, int64_t* dataOffset, int64_t* dataBytes) override
    {
        if (!file)
            return E_POINTER;
        *file = nullptr;
        if (dataOffset)
            *dataOffset = 0;
        if (dataBytes)
            *dataBytes = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseFileHandle(HANDLE) override { return E_INVALIDARG; }
    HRESULT STDMETHODCALLTYPE ReadSamples(int64_t first, void* buffer, int32_t count, int32_t* read) override
    {
        if (read)
            *read = 0;
        if (first < 0 || count < 0)
            return E_INVALIDARG;
        if (first >= m_count)
            return kPastEnd;
        bool cut = count > m_count - first;
        int32_t n = cut ? static_cast<int32_t>(m_count - first) : count;
        int64_t position = m_reversed ? m_first + m_count - first - n : m_first + first;
        int32_t got = 0;
        HRESULT hr = m_parent->ReadSamples(position, buffer, n, &got);
        if (read)
            *read = got;
        if (FAILED(hr))
            return hr;
        if (m_reversed && buffer && got > 0) {
            if (!m_formatRead) {
                uint32_t size = 0;
                if (SUCCEEDED(m_parent->GetFormat(&m_format, sizeof(m_format), &size)))
                    m_formatRead = true;
            }
            if (!m_formatRead || m_format.nBlockAlign == 0)
                return E_FAIL;
            ReverseFrames(static_cast<uint8_t*>(buffer), got, m_format.nBlockAlign);
        }
        return cut ? S_FALSE : hr;
    }

private:
    static void ReverseFrames(uint8_t* data, int32_t frames, uint32_t frameBytes)
    {
        uint8_t swap[64];
        if (frameBytes > sizeof(swap))
            return;
        for (int32_t i = 0, j = frames - 1; i < j; ++i, --j) {
            uint8_t* a = data + static_cast<size_t>(i) * frameBytes;
            uint8_t* b = data + static_cast<size_t>(j) * frameBytes;
            memcpy(swap, a, frameBytes);
            memcpy(a, b, frameBytes);
            memcpy(b, swap, frameBytes);
        }
    }

    WAVEFORMATEX m_format = {};
    bool m_formatRead = false;
};

// The subclip's reader: forwards to the parent's reader, with the range's duration and streams.
class CSubclipReader final : public CCounted<INkFileReader> {
public:
    CSubclipReader(INkFileReader* parent, const wchar_t* parentPath, int32_t reversed)
        : m_parent(parent), m_reversed(reversed)
    {
        wcsncpy(m_parentPath, parentPath, METADESC_PAYLOAD_CHARS - 1);
        m_parentPath[METADESC_PAYLOAD_CHARS - 1] = 0;
    }
    ~CSubclipReader() override { SafeRelease(m_parent); }

    // Learns each parent stream's rate and rounds the range to whole units of the slowest one.
    void SetRange(int64_t start, int64_t length)
    {
        m_start = 0;
        m_length = 0;
        int32_t count = 0;
        if (FAILED(m_parent->GetStreamCount(&count)) || count <= 0)
            return;
        if (count > kMaxStreams)
            count = kMaxStreams;
        double lowest = 0.0;
        for (int32_t i = 0; i < count; ++i) {
            double rate = 0.0;
            if (!ReadStreamRate(i, &rate))
                return;
            m_rates[i] = rate;
            m_rateCount = i + 1;
            // A stream without a rate (a still image) does not limit the rounding.
            if (rate > 0.0 && (lowest == 0.0 || rate < lowest))
                lowest = rate;
        }
        m_start = RoundTimeToRate(start, lowest);
        m_length = RoundTimeToRate(start + length, lowest) - m_start;
    }
    int64_t Start() const { return m_start; }
    int64_t Length() const { return m_length; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return Answer(iid, out, IID_INkFileReader, IID_INkFileReader);
    }
    HRESULT STDMETHODCALLTYPE GetFileObject(INkFileObject** out) override { return m_parent->GetFileObject(out); }
    HRESULT STDMETHODCALLTYPE GetFileTypeText(wchar_t* buffer, int32_t capacity, int32_t kind) override
    {
        return m_parent->GetFileTypeText(buffer, capacity, kind);
    }
    HRESULT STDMETHODCALLTYPE GetAttributeText(wchar_t* buffer, int32_t capacity, int32_t which, int32_t kind) override
    {
        return m_parent->GetAttributeText(buffer, capacity, which, kind);
    }
    HRESULT STDMETHODCALLTYPE GetDataRate(void* out, int32_t size, int32_t kind) override
    {
        return m_parent->GetDataRate(out, size, kind);
    }
    HRESULT STDMETHODCALLTYPE GetStreamDataRate(void* out, int32_t size, int32_t stream, int32_t kind) override
    {
        return m_parent->GetStreamDataRate(out, size, stream, kind);
    }
    HRESULT STDMETHODCALLTYPE Reserved8(void* a, void* b, void* c, void* d, void* e) override
    {
        return m_parent->Reserved8(a, b, c, d, e);
    }
    HRESULT STDMETHODCALLTYPE Close() override { return m_parent->Close(); }
    HRESULT STDMETHODCALLTYPE Reconnect() override { return m_parent->Reconnect(); }
    HRESULT STDMETHODCALLTYPE Open(int32_t mode, int32_t flags) override { return m_parent->Open(mode, flags); }
    HRESULT STDMETHODCALLTYPE Reserved12(void* a) override { return m_parent->Reserved12(a); }
    HRESULT STDMETHODCALLTYPE GetFormatDescription(wchar_t* buffer, int32_t capacity) override
    {
        return m_parent->GetFormatDescription(buffer, capacity);
    }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override { return NkFio_Put(length, m_length); }
    HRESULT STDMETHODCALLTYPE GetStreamCount(int32_t* count) override { return m_parent->GetStreamCount(count); }
    HRESULT STDMETHODCALLTYPE Reserved16(int32_t* out) override { return m_parent->Reserved16(out); }
    HRESULT STDMETHODCALLTYPE GetStreamFormat(tNKFORMATREQUEST* requests, int32_t first, int32_t count) override
    {
        HRESULT hr = m_parent->GetStreamFormat(requests, first, count);
        if (SUCCEEDED(hr) && m_reversed && requests) {
            for (int32_t i = 0; i < count; ++i) {
                tNKFORMATREQUEST& r = requests[i];
                if ((r.nType & NKFIO_STREAM_VIDEO) && r.pExtra && r.cbExtra >= sizeof(tVIDEOFORMATDESC) &&
                    r.cbExtraCap >= sizeof(tVIDEOFORMATDESC))
                    SwapFieldOrder(static_cast<tVIDEOFORMATDESC*>(r.pExtra));
            }
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetStreamType(int32_t stream, int32_t* type, int32_t* indexInType) override
    {
        return m_parent->GetStreamType(stream, type, indexInType);
    }
    HRESULT STDMETHODCALLTYPE GetStreamOfType(int32_t indexInType, int32_t type, int32_t* stream) override
    {
        return m_parent->GetStreamOfType(indexInType, type, stream);
    }
    HRESULT STDMETHODCALLTYPE CreateStream(INkMediaStream** out, int32_t types, int32_t stream, int32_t reserved1,
                                           int32_t reserved2, const void* request) override;
    HRESULT STDMETHODCALLTYPE CheckFormat(int32_t stream, int32_t reserved1, int32_t reserved2,
                                          const void* request) override
    {
        return m_parent->CheckFormat(stream, reserved1, reserved2, request);
    }
    // The parent's markers are not mapped into the range yet: the subclip offers none.
    HRESULT STDMETHODCALLTYPE GetMetadata(INkMetadata** out) override { return NkFio_NotOffered(out); }

private:
    bool ReadStreamRate(int32_t stream, double* rate)
    {
        tNKFORMATREQUEST request = {};
        if (FAILED(m_parent->GetStreamFormat(&request, stream, 1)))
            return false;
        if (request.cbFormat > 65536 || request.cbExtra > 65536)
            return false;
        uint32_t formatBytes = request.cbFormat, extraBytes = request.cbExtra;
        void* format = formatBytes ? Mem_Alloc(formatBytes) : nullptr;
        void* extra = extraBytes ? Mem_Alloc(extraBytes) : nullptr;
        bool ok = (!formatBytes || format) && (!extraBytes || extra);
        if (ok) {
            request = {};
            request.pFormat = format;
            request.cbFormatCap = formatBytes;
            request.pExtra = extra;
            request.cbExtraCap = extraBytes;
            ok = SUCCEEDED(m_parent->GetStreamFormat(&request, stream, 1)) && request.cbFormat <= formatBytes &&
                 request.cbExtra <= extraBytes;
        }
        if (ok) {
            if (request.nType == NKFIO_STREAM_VIDEO)
                *rate = extra && request.cbExtra >= sizeof(tVIDEOFORMATDESC)
                            ? static_cast<const tVIDEOFORMATDESC*>(extra)->dFrameRate
                            : 0.0;
            else if (request.nType == NKFIO_STREAM_AUDIO)
                *rate = format && request.cbFormat >= 16 ? static_cast<const WAVEFORMATEX*>(format)->nSamplesPerSec
                                                         : 0.0;
            else
                *rate = kOtherStreamRate;
        }
        Mem_Free(format);
        Mem_Free(extra);
        return ok;
    }

    INkFileReader* m_parent;
    wchar_t m_parentPath[METADESC_PAYLOAD_CHARS];
    int64_t m_start = 0;
    int64_t m_length = 0;
    double m_rates[kMaxStreams] = {};
    int32_t m_rateCount = 0;
    int32_t m_reversed;
};

HRESULT CSubclipReader::CreateStream(INkMediaStream** out, int32_t types, int32_t stream, int32_t reserved1,
                                     int32_t reserved2, const void* request)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    INkMediaStream* inner = nullptr;
    HRESULT hr = m_parent->CreateStream(&inner, types, stream, reserved1, reserved2, request);
    if (FAILED(hr))
        return hr;
    if (!inner)
        return E_FAIL;
    int32_t number = stream;
    if (types != -1 && FAILED(m_parent->GetStreamOfType(stream, types, &number)))
        number = -1;
    double rate = number >= 0 && number < m_rateCount ? m_rates[number] : 0.0;
    if (!(rate > 0.0)) {
        inner->Release();
        return E_UNEXPECTED;
    }
    // The range's times are whole 100-ns units, mostly a little off the sample grid: rounded to the
    // nearest unit, a position cut down would land on the unit before.
    int64_t first = TimeToUnits(m_start, rate);
    int64_t count = TimeToUnits(m_start + m_length, rate) - first;
    int32_t kind = 0, unused = 0, reserved = 0;
    inner->GetStreamKind(&kind, &unused, &reserved);
    hr = E_FAIL;
    if (kind == NKFIO_STREAM_AUDIO) {
        INkAudioStream* audio = nullptr;
        hr = inner->QueryInterface(IID_INkAudioStream, reinterpret_cast<void**>(&audio));
        if (SUCCEEDED(hr) && audio) {
            auto* wrapper = NewObject<CSubclipAudio>(audio, first, count, static_cast<uint32_t>(rate + 0.5), m_reversed);
            if (wrapper)
                *out = wrapper;
            else
                audio->Release();
            hr = wrapper ? S_OK : E_OUTOFMEMORY;
        }
    } else if (kind == NKFIO_STREAM_VIDEO) {
        INkVideoStream* video = nullptr;
        hr = inner->QueryInterface(IID_INkVideoStream, reinterpret_cast<void**>(&video));
        if (SUCCEEDED(hr) && video) {
            auto* wrapper = NewObject<CSubclipVideo>(video, first, count, rate, m_reversed);
            if (wrapper)
                *out = wrapper;
            else
                video->Release();
            hr = wrapper ? S_OK : E_OUTOFMEMORY;
        }
    }
    inner->Release();
    return hr;
}

} // namespace

NKRESULT Subclip_CreateReader(const wchar_t* path, const tMETADESC* desc, INkFileReader** out, int32_t* writable,
                              int32_t* readerMetadata, int64_t* start, int64_t* length, tMEDIAPOOL* pool)
{
    if (out)
        *out = nullptr;
    if (!path || !desc || !out)
        return NK_E_POINTER;
    if (desc->nKind != METAKIND_SUBCLIP)
        return NK_E_UNEXPECTED;
    if (!pool)
        return NK_S_OK;
    tMEDIA* parent = nullptr;
    NKRESULT hr = MediaPool_FindOrOpen(pool, desc->szPayload, &parent, 0, nullptr);
    if (!parent)
        return NK_FAILED(hr) ? hr : NK_E_FAIL;
    if (NK_FAILED(hr) && hr != NK_E_NOTFOUND)
        return hr;
    // In a project pool the subclip holds one use of its parent.
    bool held = pool != MediaPool_GetAppPool();
    if (held)
        MediaPool_AddRef(pool, parent, 1);
    if (hr == NK_E_NOTFOUND)
        return hr;
    INkFileReader* parentReader = nullptr;
    hr = Media_GetReader(parent, &parentReader);
    if (NK_FAILED(hr)) {
        if (held)
            MediaPool_Release(pool, parent, 0, nullptr, 1);
        return hr;
    }
    auto* reader = NewObject<CSubclipReader>(parentReader, desc->szPayload, desc->sub.bReversed);
    if (!reader) {
        parentReader->Release();
        if (held)
            MediaPool_Release(pool, parent, 0, nullptr, 1);
        return NK_E_OUTOFMEMORY;
    }
    reader->SetRange(desc->sub.tStart, desc->sub.tLength);
    hr = reader->Open(kOpenMode, 0);
    if (FAILED(hr) && hr != NK_E_NOTFOUND) {
        reader->Release();
        if (held)
            MediaPool_Release(pool, parent, 0, nullptr, 1);
        return hr;
    }
    if (writable)
        *writable = parent->bWritable;
    if (readerMetadata)
        *readerMetadata = parent->bReaderMetadata;
    if (start)
        *start = reader->Start();
    if (length)
        *length = reader->Length();
    *out = reader;
    return hr;
}

NKRESULT Subclip_OpenMeta(tMEDIA* media, const tMETADESC* desc, tMEDIAPOOL* pool)
{
    if (!media || !desc)
        return NK_E_POINTER;
    INkFileReader* reader = nullptr;
    int32_t writable = 0, metadata = 0;
    int64_t start = desc->sub.tStart, length = desc->sub.tLength;
    NKRESULT hr = Subclip_CreateReader(media->szPath, desc, &reader, &writable, &metadata, &start, &length, pool);
    if (!reader)
        return hr;
    SafeRelease(media->pReader);
    media->pReader = reader;
    Media_ForgetLoopAnswer(media);
    media->bWritable = writable;
    media->bReaderMetadata = metadata;
    media->tSubclipStart = start;
    media->tSubclipLength = length;
    media->bReversed = desc->sub.bReversed;
    return hr;
}
