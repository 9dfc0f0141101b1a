// AVI files: every video and audio stream, in one RIFF or, past about a gigabyte, in OpenDML's
// further RIFFs (fio_avi_index.cpp finds the chunks). Uncompressed frames (8, 16, 24 and 32 bits,
// either row order) are handed out as stored, compressed ones go through the installed video
// decompressors into 32-bit frames. PCM and float samples are handed out as stored or as 16- or
// 8-bit PCM; compressed audio whose blocks decode alone (IMA and Microsoft ADPCM and the like)
// goes through the installed audio codecs into 16-bit PCM. Each chunk's own header is checked
// before its bytes are used. A file damaged or cut short opens with what could be found, and
// the open says so (NKFIO_S_READINPART).
#include "platform/fileio/fio_avi.h"

#include <vfw.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace fio {

namespace {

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

// PCM converted at a time.
const uint32_t kConvertFrames = 4096;

// A chunk's bytes with its header, read in one go: the header checked, the data 8 bytes in.
HRESULT ReadChunk(HANDLE file, const tAVITRACK& track, const tAVICHUNK& c, uint32_t bytes, std::vector<uint8_t>* into)
{
    try {
        if (into->size() < static_cast<size_t>(bytes) + 8)
            into->resize(static_cast<size_t>(bytes) + 8);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (!File_ReadAt(file, c.offset - 8, into->data(), bytes + 8) || !AviChunk_HeaderFits(into->data(), track, bytes))
        return NKFIO_E_BADDATA;
    return S_OK;
}

// Uncompressed frames at least this big are handed out from a view of the file: the copy a read
// makes costs more than mapping the view.
const uint32_t kMapFrameBytes = 512 * 1024;
// A view spans this much of the file, several frames that follow one another, and stays after its
// frames went back: making and dropping a view costs about as much as drawing its frame, and a
// file played through is mapped once every few frames. The views kept by all streams share an
// eighth of the address space (256 or 512 MB); past it a view holds one frame and goes with it.
const uint64_t kViewWindowBytes = 32u << 20;
std::atomic<uint64_t> g_keptViewBytes{0};

uint64_t KeptViews_Budget()
{
    static const uint64_t budget = [] {
        MEMORYSTATUSEX memory = {sizeof(memory)};
        return GlobalMemoryStatusEx(&memory) ? memory.ullTotalVirtual / 8 : uint64_t(256u << 20);
    }();
    return budget;
}

bool KeptViews_Take(uint64_t bytes)
{
    const uint64_t budget = KeptViews_Budget();
    uint64_t now = g_keptViewBytes.load();
    do {
        if (now + bytes > budget)
            return false;
    } while (!g_keptViewBytes.compare_exchange_weak(now, now + bytes));
    return true;
}

class CAviReader;

class CAviVideoStream final : public CVideoStreamImpl {
public:
    CAviVideoStream(CAviReader* reader, const tAVITRACK* track, int32_t typeIndex);
    ~CAviVideoStream() override;

    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override { return NkFio_Put(length, m_track->Length()); }
    HRESULT STDMETHODCALLTYPE GetFrameRate(double* rate) override { return NkFio_Put(rate, m_track->rate); }
    HRESULT STDMETHODCALLTYPE GetFrameCount(int64_t* count) override { return NkFio_Put(count, m_track->Count()); }
    HRESULT STDMETHODCALLTYPE GetStart(int64_t* start) override { return NkFio_Put(start, m_track->LeadTime()); }
    HRESULT STDMETHODCALLTYPE GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat,
                                        uint32_t capacity2, uint32_t* size2) override;
    HRESULT STDMETHODCALLTYPE GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                       const void** videoFormat, int64_t* outIndex, uint32_t flags, void*) override;
    HRESULT STDMETHODCALLTYPE ReleaseFrame(void*) override { return ReleaseHeld(); }
    // The reader closes its file: the views go now, or when the last frame held from them does.
    void LetGo();

private:
    // A view of the file: its bytes from start on.
    struct tVIEW {
        void* base = nullptr;
        uint64_t start = 0;
        uint64_t bytes = 0;
        uint64_t used = 0;    // when a frame was last handed out of it (made ahead: asked for)
        bool kept = false;    // of the budget, kept past its frames
        int64_t last = -2;    // the chunk last handed out of it
    };

    void ScaleChanged() override { MakeOutFormat(); }
    // The delivered header for the present scale.
    void MakeOutFormat();
    HRESULT Decode(int64_t index, const uint8_t** frame);
    // A black frame of the delivered format, for the frames before the stream's first chunk.
    HRESULT Black(const uint8_t** frame);
    // The chunk's bytes (its header checked) in a view of the file, a kept one or one kept until no
    // frame is held; false where no view could be made (the caller reads the chunk instead).
    bool MapChunk(HANDLE file, const tAVICHUNK& c, const uint8_t** frame, HRESULT* hr);
    // Maps the file from start on into v, at least to end; false where it cannot be mapped.
    bool MapView(HANDLE file, uint64_t start, uint64_t end, tVIEW* v);
    void Unheld() override;
    // The next frames read ahead on a pool thread while this one is drawn: the bytes of a kept
    // view from on (a page of a view is mapped when first read, which costs about as much as
    // drawing it), and the view that will hold mapStart to mapEnd of the file made with those
    // pages read (the chunk after last). The view a new one replaced goes there too.
    void ReadAhead(const uint8_t* from, uint32_t bytes, HANDLE file, uint64_t mapStart, uint64_t mapEnd, int64_t last);
    static VOID CALLBACK ReadAheadProc(PTP_CALLBACK_INSTANCE, void* context);
    // The other view than v goes when it was not used for the last frames (played through, it is
    // the part of the file played before v), to make room for the one made ahead.
    void RetireStale(const tVIEW* v);
    // Where chunk i lies with its header; false for one not handed out of a view.
    bool ChunkAt(int64_t i, uint64_t* from, uint64_t* to) const;
    // The view made ahead, taken when it holds start to end of the file (under the lock).
    bool TakeStaged(uint64_t start, uint64_t end, tVIEW* into);
    void Unmap(tVIEW* v);
    // Every view, or (all false) those not kept.
    void UnmapViews(bool all);

    CAviReader* m_reader;
    const tAVITRACK* m_track;
    uint8_t m_out[kVideoFormatArea] = {};   // header handed out
    uint8_t m_videoFormat[64];
    std::vector<uint8_t> m_chunk;           // a chunk with its header
    std::vector<uint8_t> m_decoded;         // a compressed stream's 32-bit frame
    std::vector<uint8_t> m_scaled;
    std::vector<uint8_t> m_black;
    int32_t m_blackFill = -1;               // the byte m_black holds, -1 before it was filled
    HIC m_decoder = nullptr;
    BITMAPINFOHEADER m_decodedFormat = {};
    int64_t m_lastDecoded = -1;
    tVIEW m_views[2];                       // two places in the file at a time
    uint64_t m_viewUses = 0;
    HANDLE m_viewFile = nullptr;            // the handle the views were made of
    bool m_keepsViews = false;              // the reader lets go of them when it closes
    std::atomic<bool> m_letGo{false};
    CRITICAL_SECTION m_aheadLock;           // held while pages are read ahead: a view goes outside it
    // Under m_aheadLock: the bytes still to read ahead, or the part of the file to map for them.
    const uint8_t* m_aheadFrom = nullptr;
    uint32_t m_aheadBytes = 0;
    HANDLE m_aheadFile = nullptr;           // null once the reader let go of the file
    uint64_t m_aheadStart = 0, m_aheadEnd = 0;
    int64_t m_aheadLast = -2;
    uint64_t m_aheadAsked = 0;              // m_viewUses when the view was asked for
    tVIEW m_staged[2];                      // made ahead, not yet taken (one for each place)
    tVIEW m_retired;                        // replaced, to be unmapped
    std::atomic<bool> m_aheadQueued{false};
    std::atomic<int32_t> m_aheadRunning{0};   // pool threads not done with the stream's views
};

class CAviAudioStream final : public CSingleStreamImpl<INkAudioStream, NKFIO_STREAM_AUDIO> {
public:
    CAviAudioStream(CAviReader* reader, const tAVITRACK* track, int32_t typeIndex, const tPCMOUT& out);
    ~CAviAudioStream() override;
    // The codec of a compressed stream, ready for reads.
    HRESULT OpenDecoder();

    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override { return NkFio_Put(length, m_track->Length()); }
    HRESULT STDMETHODCALLTYPE GetSampleCount(int64_t* count) override { return NkFio_Put(count, m_track->Count()); }
    HRESULT STDMETHODCALLTYPE GetStart(int64_t* start) override { return NkFio_Put(start, m_track->LeadTime()); }
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format, uint32_t capacity, uint32_t* size) override
    {
        return AudioStream_PutFormat(m_out.wfx, format, capacity, size);
    }
    HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReadSamples(int64_t first, void* buffer, int32_t count, int32_t* read) override;
    // The samples lie between other streams' chunks: never read straight from the file.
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
    // Compressed samples are decoded on every read: a proxy would be read faster, yet the stream
    // can do without one.
    HRESULT STDMETHODCALLTYPE GetProxyAdvice(uint32_t* advice) override
    {
        return NkFio_Put(advice, m_track->framesPerBlock ? uint32_t(NKFIO_ADVICE_PROXYOPTIONAL) : 0u);
    }

private:
    // Bytes of the stream (its chunks one after the other) from pos on; each chunk's header is
    // checked the first time it is read.
    HRESULT ReadBytes(uint64_t pos, uint32_t bytes, uint8_t* into);
    HRESULT ReadPcm(int64_t first, int32_t n, uint8_t* dst);
    HRESULT ReadDecoded(int64_t first, int32_t n, uint8_t* dst);

    CAviReader* m_reader;
    const tAVITRACK* m_track;
    tPCMOUT m_out;
    WAVEFORMATEX m_source;                  // the samples as read or decoded, before m_out
    CRITICAL_SECTION m_lock;
    std::vector<uint8_t> m_checked;         // by chunk: 0 not yet, 1 its header fits, 2 it does not
    std::vector<uint8_t> m_bytes;
    CAcmBlockReader m_blocks;
};

class CAviReader final : public CFileReaderImpl {
public:
    CAviReader(HANDLE file, const wchar_t* path, tAVIFILE* avi) : CFileReaderImpl(file, path, NKFIO_STREAM_VIDEO)
    {
        m_tracks.swap(avi->tracks);
        for (size_t i = 0; i < m_tracks.size(); ++i) {
            int32_t index = 0;
            for (size_t j = 0; j < i; ++j)
                if (m_tracks[j].type == m_tracks[i].type)
                    ++index;
            m_indexInType.push_back(index);
        }
        InitializeCriticalSection(&m_videoLock);
    }
    const tAVITRACK* Track(int32_t stream) const
    {
        return stream >= 0 && stream < static_cast<int32_t>(m_tracks.size()) ? &m_tracks[static_cast<size_t>(stream)]
                                                                              : nullptr;
    }

    ~CAviReader() override { DeleteCriticalSection(&m_videoLock); }
    HRESULT STDMETHODCALLTYPE GetFileObject(INkFileObject** out) override { return NkFio_NotOffered(out); }
    // The streams' views of the file go with it.
    HRESULT STDMETHODCALLTYPE Close() override
    {
        EnterCriticalSection(&m_videoLock);
        for (CAviVideoStream* v : m_videos)
            v->LetGo();
        LeaveCriticalSection(&m_videoLock);
        return CFileReaderImpl::Close();
    }
    // A video stream told when the file closes; false when it cannot be listed.
    bool AddVideo(CAviVideoStream* v)
    {
        EnterCriticalSection(&m_videoLock);
        bool ok = true;
        try {
            m_videos.push_back(v);
        } catch (...) {
            ok = false;
        }
        LeaveCriticalSection(&m_videoLock);
        return ok;
    }
    void RemoveVideo(CAviVideoStream* v)
    {
        EnterCriticalSection(&m_videoLock);
        m_videos.erase(std::remove(m_videos.begin(), m_videos.end(), v), m_videos.end());
        LeaveCriticalSection(&m_videoLock);
    }
    HRESULT STDMETHODCALLTYPE GetFileTypeText(wchar_t* buffer, int32_t capacity, int32_t) override
    {
        return Text_Copy(buffer, capacity, L"Video for Windows");
    }
    // Kind 2: the stream's own text; otherwise the first video stream's, else the first stream's.
    HRESULT STDMETHODCALLTYPE GetAttributeText(wchar_t* buffer, int32_t capacity, int32_t which, int32_t kind) override
    {
        if (!buffer || capacity < 1)
            return E_INVALIDARG;
        int32_t stream = which;
        if (kind != 2) {
            stream = 0;
            for (size_t i = 0; i < m_tracks.size(); ++i)
                if (m_tracks[i].type == NKFIO_STREAM_VIDEO) {
                    stream = static_cast<int32_t>(i);
                    break;
                }
        }
        const tAVITRACK* t = Track(stream);
        if (!t)
            return E_INVALIDARG;
        if (t->type == NKFIO_STREAM_AUDIO) {
            Pcm_DescribeFormat(t->wave.Format, buffer, capacity);
            return S_OK;
        }
        const BITMAPINFOHEADER* h = t->Header();
        wchar_t text[96];
        swprintf(text, 96, L"%ldx%ldx%u, %.3f fps", static_cast<long>(h->biWidth),
                 static_cast<long>(h->biHeight < 0 ? -h->biHeight : h->biHeight), static_cast<unsigned>(h->biBitCount),
                 t->rate);
        return Text_Copy(buffer, capacity, text);
    }
    HRESULT STDMETHODCALLTYPE GetDataRate(void* out, int32_t size, int32_t) override
    {
        uint64_t bytes = 0;
        for (const tAVITRACK& t : m_tracks)
            bytes += t.bytes;
        return PutDataRate(out, size, RateOf(bytes, Duration()));
    }
    HRESULT STDMETHODCALLTYPE GetStreamDataRate(void* out, int32_t size, int32_t stream, int32_t) override
    {
        const tAVITRACK* t = Track(stream);
        if (!t)
            return E_INVALIDARG;
        return PutDataRate(out, size, RateOf(t->bytes, t->Length()));
    }
    HRESULT STDMETHODCALLTYPE Reserved12(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFormatDescription(wchar_t* buffer, int32_t capacity) override
    {
        return GetAttributeText(buffer, capacity, 0, 1);
    }
    // The longest stream's length.
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override { return NkFio_Put(length, Duration()); }
    HRESULT STDMETHODCALLTYPE GetStreamCount(int32_t* count) override
    {
        return NkFio_Put(count, static_cast<int32_t>(m_tracks.size()));
    }
    HRESULT STDMETHODCALLTYPE Reserved16(int32_t* out) override
    {
        if (out)
            *out = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamFormat(tNKFORMATREQUEST* requests, int32_t first, int32_t count) override;
    HRESULT STDMETHODCALLTYPE GetStreamType(int32_t stream, int32_t* type, int32_t* indexInType) override
    {
        const tAVITRACK* t = Track(stream);
        if (!t)
            return E_INVALIDARG;
        if (type)
            *type = t->type;
        if (indexInType)
            *indexInType = m_indexInType[static_cast<size_t>(stream)];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamOfType(int32_t indexInType, int32_t type, int32_t* stream) override
    {
        if (!stream)
            return E_INVALIDARG;
        for (size_t i = 0; i < m_tracks.size(); ++i)
            if (m_tracks[i].type == type && m_indexInType[i] == indexInType) {
                *stream = static_cast<int32_t>(i);
                return S_OK;
            }
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE CreateStream(INkMediaStream** out, int32_t types, int32_t stream, int32_t, int32_t,
                                           const void* request) override;
    HRESULT STDMETHODCALLTYPE CheckFormat(int32_t stream, int32_t, int32_t, const void* request) override
    {
        const tAVITRACK* t = Track(stream);
        if (!t)
            return E_INVALIDARG;
        if (FAILED(t->usable) || t->type == NKFIO_STREAM_VIDEO)
            return t->usable;
        tPCMOUT out;
        return ChooseAudioOutput(*t, static_cast<const WAVEFORMATEX*>(request), &out);
    }
    HRESULT STDMETHODCALLTYPE GetMetadata(INkMetadata** out) override
    {
        if (out)
            *out = nullptr;
        return E_FAIL;
    }

    // How a stream's samples are handed out for a request: a compressed one as 16-bit PCM first.
    static HRESULT ChooseAudioOutput(const tAVITRACK& t, const WAVEFORMATEX* request, tPCMOUT* out)
    {
        return t.framesPerBlock ? PcmOut_ChooseDecoded(t.wave.Format, request, out)
                                : PcmOut_Choose(t.wave.Format, request, out);
    }

private:
    int64_t Duration() const
    {
        int64_t longest = 0;
        for (const tAVITRACK& t : m_tracks)
            longest = std::max(longest, t.Length());
        return longest;
    }
    static int64_t RateOf(uint64_t bytes, int64_t length)
    {
        return length > 0 ? static_cast<int64_t>(static_cast<double>(bytes) * 10000000.0 / static_cast<double>(length))
                          : 0;
    }
    HRESULT Reopened(HANDLE file) override
    {
        const uint64_t size = File_GetSize(file);
        for (const tAVITRACK& t : m_tracks)
            for (const tAVICHUNK& c : t.chunks)
                if (c.offset + c.size > size)
                    return NKFIO_E_BADDATA;
        return S_OK;
    }

    std::vector<tAVITRACK> m_tracks;
    std::vector<int32_t> m_indexInType;   // by stream: its place among the streams of its type
    CRITICAL_SECTION m_videoLock;
    std::vector<CAviVideoStream*> m_videos;
};

HRESULT CAviReader::GetStreamFormat(tNKFORMATREQUEST* requests, int32_t first, int32_t count)
{
    if (!requests || count < 1 || first < 0 || first > static_cast<int32_t>(m_tracks.size()) - count)
        return E_INVALIDARG;
    for (int32_t i = 0; i < count; ++i) {
        const tAVITRACK& t = m_tracks[static_cast<size_t>(first + i)];
        tNKFORMATREQUEST* r = &requests[i];
        if (t.type == NKFIO_STREAM_VIDEO) {
            uint8_t vf[64];
            // An AVI file says neither its field order nor its alpha: the video media profiles may.
            VideoFormat_Make(vf, t.rate, -1, 1.0, -1);
            Request_PutVideoFormat(r, t.format, t.cbFormat, vf);
        } else {
            Request_PutAudio(r, t.wave, t.channelMask, t.codecFormat);
        }
    }
    return S_OK;
}

HRESULT CAviReader::CreateStream(INkMediaStream** out, int32_t types, int32_t stream, int32_t, int32_t,
                                 const void* request)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // With one type asked for, the stream is counted among the streams of that type.
    if (types == NKFIO_STREAM_AUDIO || types == NKFIO_STREAM_VIDEO) {
        int32_t number = -1;
        if (FAILED(GetStreamOfType(stream, types, &number)))
            return E_INVALIDARG;
        stream = number;
    }
    const tAVITRACK* t = Track(stream);
    if (!t || (types != -1 && !(types & t->type)))
        return E_INVALIDARG;
    if (File() == INVALID_HANDLE_VALUE)
        return E_UNEXPECTED;
    if (FAILED(t->usable))
        return t->usable;
    const int32_t typeIndex = m_indexInType[static_cast<size_t>(stream)];
    if (t->type == NKFIO_STREAM_VIDEO) {
        CAviVideoStream* v = new (std::nothrow) CAviVideoStream(this, t, typeIndex);
        if (!v)
            return E_OUTOFMEMORY;
        *out = v;
        return S_OK;
    }
    tPCMOUT delivered;
    HRESULT hr = ChooseAudioOutput(*t, static_cast<const WAVEFORMATEX*>(request), &delivered);
    if (FAILED(hr))
        return hr;
    CAviAudioStream* a = new (std::nothrow) CAviAudioStream(this, t, typeIndex, delivered);
    if (!a)
        return E_OUTOFMEMORY;
    hr = a->OpenDecoder();
    if (FAILED(hr)) {
        a->Release();
        return hr;
    }
    *out = a;
    return S_OK;
}

// ---- video ----

CAviVideoStream::CAviVideoStream(CAviReader* reader, const tAVITRACK* track, int32_t typeIndex)
    : m_reader(reader), m_track(track)
{
    m_typeIndex = typeIndex;
    m_reader->AddRef();
    m_keepsViews = m_reader->AddVideo(this);
    InitializeCriticalSection(&m_aheadLock);
    VideoFormat_Make(m_videoFormat, track->rate, -1, 1.0, -1);
    MakeOutFormat();
}

CAviVideoStream::~CAviVideoStream()
{
    m_reader->RemoveVideo(this);
    UnmapViews(true);
    DeleteCriticalSection(&m_aheadLock);
    if (m_decoder) {
        ICDecompressEnd(m_decoder);
        ICClose(m_decoder);
    }
    m_reader->Release();
}

void CAviVideoStream::MakeOutFormat()
{
    const BITMAPINFOHEADER* h = m_track->Header();
    memset(m_out, 0, sizeof(m_out));
    if (m_divisor == 1 && m_track->frameBytes) {
        memcpy(m_out, m_track->format, m_track->cbFormat);
        return;
    }
    const int32_t height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    const int32_t w = h->biWidth / m_divisor > 0 ? h->biWidth / m_divisor : 1;
    const int32_t ht = height / m_divisor > 0 ? height / m_divisor : 1;
    Dib_Make32(reinterpret_cast<BITMAPINFOHEADER*>(m_out), w, ht);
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

void CAviVideoStream::Unmap(tVIEW* v)
{
    if (!v->base)
        return;
    // Not while its pages are read ahead.
    EnterCriticalSection(&m_aheadLock);
    const uint8_t* base = static_cast<const uint8_t*>(v->base);
    if (m_aheadFrom >= base && m_aheadFrom < base + v->bytes)
        m_aheadFrom = nullptr;
    UnmapViewOfFile(v->base);
    if (v->kept)
        g_keptViewBytes -= v->bytes;
    *v = tVIEW{};
    LeaveCriticalSection(&m_aheadLock);
}

void CAviVideoStream::UnmapViews(bool all)
{
    for (tVIEW& v : m_views)
        if (all || !v.kept)
            Unmap(&v);
    if (all) {
        EnterCriticalSection(&m_aheadLock);
        Unmap(&m_retired);
        for (tVIEW& k : m_staged)
            Unmap(&k);
        m_aheadStart = m_aheadEnd = 0;
        LeaveCriticalSection(&m_aheadLock);
    }
}

void CAviVideoStream::Unheld()
{
    UnmapViews(m_letGo.exchange(false));
}

bool CAviVideoStream::TakeStaged(uint64_t start, uint64_t end, tVIEW* into)
{
    EnterCriticalSection(&m_aheadLock);
    bool fits = false;
    for (tVIEW& k : m_staged)
        if (!fits && k.base && k.start <= start && end <= k.start + k.bytes) {
            *into = k;
            k = tVIEW{};
            fits = true;
        }
    LeaveCriticalSection(&m_aheadLock);
    return fits;
}

void CAviVideoStream::ReadAhead(const uint8_t* from, uint32_t bytes, HANDLE file, uint64_t mapStart, uint64_t mapEnd,
                                int64_t last)
{
    // One read ahead at a time: the next is asked for once the last is done.
    if (m_aheadQueued.exchange(true))
        return;
    EnterCriticalSection(&m_aheadLock);
    m_aheadFrom = from;
    m_aheadBytes = bytes;
    m_aheadFile = file;
    m_aheadStart = mapStart;
    m_aheadEnd = mapEnd;
    m_aheadLast = last;
    m_aheadAsked = m_viewUses;
    LeaveCriticalSection(&m_aheadLock);
    AddRef();   // until the pool thread is done with the stream
    ++m_aheadRunning;
    if (!TrySubmitThreadpoolCallback(ReadAheadProc, this, nullptr)) {
        --m_aheadRunning;
        EnterCriticalSection(&m_aheadLock);
        m_aheadFrom = nullptr;
        m_aheadStart = m_aheadEnd = 0;
        LeaveCriticalSection(&m_aheadLock);
        m_aheadQueued = false;
        Release();
    }
}

namespace {

// A byte of every page of bytes from p, and the last one.
void ReadPages(const volatile uint8_t* p, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; i += 4096)
        (void)p[i];
    (void)p[bytes - 1];
}

} // namespace

VOID CALLBACK CAviVideoStream::ReadAheadProc(PTP_CALLBACK_INSTANCE, void* context)
{
    auto* s = static_cast<CAviVideoStream*>(context);
    EnterCriticalSection(&s->m_aheadLock);
    // The next frame first, then the view for the one after; the view replaced goes once the new
    // one is made, unless the budget needs its room first.
    if (s->m_aheadFrom)
        ReadPages(s->m_aheadFrom, s->m_aheadBytes);
    s->m_aheadFrom = nullptr;
    // Into a free place, unless one holds the chunk already.
    tVIEW* into = nullptr;
    for (tVIEW& k : s->m_staged) {
        if (k.base && k.start <= s->m_aheadStart && s->m_aheadEnd <= k.start + k.bytes) {
            into = nullptr;
            break;
        }
        if (!k.base)
            into = &k;
    }
    if (s->m_aheadEnd && s->m_aheadFile && into) {
        if (g_keptViewBytes + kViewWindowBytes > KeptViews_Budget())
            s->Unmap(&s->m_retired);
        if (s->MapView(s->m_aheadFile, s->m_aheadStart, s->m_aheadEnd, into)) {
            if (into->kept) {
                into->last = s->m_aheadLast;
                into->used = s->m_aheadAsked;
                ReadPages(static_cast<const uint8_t*>(into->base) + (s->m_aheadStart - into->start),
                          static_cast<uint32_t>(s->m_aheadEnd - s->m_aheadStart));
            } else {
                s->Unmap(into);   // only views kept past their frames are made ahead
            }
        }
    }
    s->m_aheadStart = s->m_aheadEnd = 0;
    // Unmapped outside the lock, the next read ahead free to start: the next frame's view may be
    // taken meanwhile.
    const tVIEW old = s->m_retired;
    s->m_retired = tVIEW{};
    LeaveCriticalSection(&s->m_aheadLock);
    s->m_aheadQueued = false;
    if (old.base) {
        UnmapViewOfFile(old.base);
        if (old.kept)
            g_keptViewBytes -= old.bytes;
    }
    --s->m_aheadRunning;
    s->Release();
}

void CAviVideoStream::RetireStale(const tVIEW* v)
{
    if (HeldCount() > 0)
        return;
    for (tVIEW& k : m_views) {
        if (&k == v || !k.base || k.used + 2 >= m_viewUses)
            continue;
        EnterCriticalSection(&m_aheadLock);
        if (!m_retired.base) {
            m_retired = k;
            k = tVIEW{};
        }
        LeaveCriticalSection(&m_aheadLock);
    }
}

bool CAviVideoStream::ChunkAt(int64_t i, uint64_t* from, uint64_t* to) const
{
    const std::vector<tAVICHUNK>& chunks = m_track->chunks;
    if (i < 0 || i >= static_cast<int64_t>(chunks.size()))
        return false;
    const tAVICHUNK& c = chunks[static_cast<size_t>(i)];
    if (c.offset < 8 || c.size < m_track->frameBytes)
        return false;
    *from = c.offset - 8;
    *to = *from + m_track->frameBytes + 8;
    return true;
}

void CAviVideoStream::LetGo()
{
    m_letGo = true;
    // Nothing is mapped ahead of a file closed; what was is unmapped, as no frame is held from it.
    EnterCriticalSection(&m_aheadLock);
    m_aheadFile = nullptr;
    m_aheadStart = m_aheadEnd = 0;
    for (tVIEW& k : m_staged)
        Unmap(&k);
    Unmap(&m_retired);
    LeaveCriticalSection(&m_aheadLock);
    // A view a pool thread unmaps outside the lock is gone before the file closes.
    while (m_aheadRunning > 0)
        Sleep(1);
    // A thread inside GetFrame or holding a frame leaves the views to its last ReleaseFrame.
    if (TryEnterCriticalSection(&m_lock)) {
        if (HeldCount() == 0 && m_letGo.exchange(false))
            UnmapViews(true);
        LeaveCriticalSection(&m_lock);
    }
}

bool CAviVideoStream::MapView(HANDLE file, uint64_t start, uint64_t end, tVIEW* v)
{
    static const DWORD granularity = [] {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        return si.dwAllocationGranularity ? si.dwAllocationGranularity : 65536u;
    }();
    // A chunk past the file's end cannot be mapped: the read then says why.
    const uint64_t size = File_GetSize(file);
    const uint64_t base = start - start % granularity;
    if (end > size || end - base > kMaxVideoFrameBytes)
        return false;
    uint64_t bytes = std::min(std::max(kViewWindowBytes, end - base), size - base);
    bool kept = m_keepsViews && KeptViews_Take(bytes);
    if (!kept)
        bytes = end - base;
    // The view keeps the file's mapping alive; the handle goes at once.
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(base >> 32),
                                         static_cast<DWORD>(base), static_cast<SIZE_T>(bytes))
                         : nullptr;
    if (mapping)
        CloseHandle(mapping);
    if (!view) {
        if (kept)
            g_keptViewBytes -= bytes;
        return false;
    }
    *v = tVIEW{view, base, bytes, 0, kept};
    return true;
}

bool CAviVideoStream::MapChunk(HANDLE file, const tAVICHUNK& c, const uint8_t** frame, HRESULT* hr)
{
    if (m_track->frameBytes < kMapFrameBytes || c.offset < 8)
        return false;
    // Views of a file closed since (or of another handle) go once no frame is held from them.
    if (m_letGo || file != m_viewFile) {
        if (HeldCount() > 0)
            return false;
        UnmapViews(true);
        m_letGo = false;
        m_viewFile = file;
    }
    const uint64_t start = c.offset - 8;
    const uint64_t end = start + m_track->frameBytes + 8;
    tVIEW* v = nullptr;
    for (tVIEW& k : m_views)
        if (k.base && k.start <= start && end <= k.start + k.bytes)
            v = &k;
    // A file cannot be cut while a view of it is kept: what a view holds stays in the file.
    if (!v) {
        // A free place, else the one used longest ago while no frame is held (a held frame's view
        // stays); with none the chunk is read.
        for (tVIEW& k : m_views)
            if (!k.base)
                v = &k;
        if (!v && HeldCount() == 0) {
            v = &m_views[0];
            for (tVIEW& k : m_views)
                if (k.used < v->used)
                    v = &k;
        }
        if (!v)
            return false;
        tVIEW made;
        if (TakeStaged(start, end, &made)) {
            // The view made ahead; the one it replaces goes with the next read ahead.
            EnterCriticalSection(&m_aheadLock);
            Unmap(&m_retired);
            m_retired = *v;
            LeaveCriticalSection(&m_aheadLock);
            *v = made;
        } else {
            Unmap(v);
            if (!MapView(file, start, end, v))
                return false;
        }
    }
    v->used = ++m_viewUses;
    const uint8_t* chunk = static_cast<const uint8_t*>(v->base) + (start - v->start);
    if (!AviChunk_HeaderFits(chunk, *m_track, m_track->frameBytes)) {
        if (HeldCount() == 0 && !v->kept)
            Unmap(v);
        *hr = NKFIO_E_BADDATA;
        return true;
    }
    // A view made ahead and not taken within a few frames (the play went elsewhere) goes. Not
    // waited for while a read ahead runs, which holds the lock as it reads the next frame's pages
    // (a tenth of a millisecond a frame and track at 1080p): the next frame looks again.
    if (TryEnterCriticalSection(&m_aheadLock)) {
        for (tVIEW& k : m_staged)
            if (k.base && k.used + 8 < m_viewUses)
                Unmap(&k);
        LeaveCriticalSection(&m_aheadLock);
    }
    // Played through (the chunk after the view's last one): the next chunk read ahead, and where
    // the one after it (or the next itself) lies past the view, the view that will hold it made.
    const int64_t index = &c - m_track->chunks.data();
    uint64_t from = 0, to = 0;
    if (v->kept && index == v->last + 1 && ChunkAt(index + 1, &from, &to)) {
        const auto holds = [v](uint64_t f, uint64_t t) { return f >= v->start && t <= v->start + v->bytes; };
        const uint8_t* next = nullptr;
        int64_t last = index;
        if (holds(from, to)) {
            next = static_cast<const uint8_t*>(v->base) + (from - v->start);
            last = index + 1;
            if (!ChunkAt(index + 2, &from, &to) || holds(from, to))
                from = to = 0;
        }
        if (to)
            RetireStale(v);
        ReadAhead(next, m_track->frameBytes + 8, file, from, to, last);
    }
    v->last = index;
    *frame = chunk + 8;
    *hr = S_OK;
    return true;
}

// The frame's pixels in the stored layout (uncompressed) or decoded to 32 bits.
HRESULT CAviVideoStream::Decode(int64_t index, const uint8_t** frame)
{
    const std::vector<tAVICHUNK>& frames = m_track->chunks;
    const HANDLE file = m_reader->File();
    // An empty chunk repeats the frame before it.
    int64_t n = index;
    while (n > 0 && frames[static_cast<size_t>(n)].size == 0)
        --n;
    if (m_track->frameBytes) {
        const tAVICHUNK& f = frames[static_cast<size_t>(n)];
        if (f.size < m_track->frameBytes)
            return NKFIO_E_BADDATA;   // the chunk cannot hold the frame its header describes
        HRESULT hr;
        if (MapChunk(file, f, frame, &hr))
            return hr;
        hr = ReadChunk(file, *m_track, f, m_track->frameBytes, &m_chunk);
        if (FAILED(hr))
            return hr;
        *frame = m_chunk.data() + 8;
        return S_OK;
    }
    const BITMAPINFOHEADER* in = m_track->Header();
    const int32_t height = in->biHeight < 0 ? -in->biHeight : in->biHeight;
    if (!m_decoder) {
        Dib_Make32(&m_decodedFormat, in->biWidth, height);
        m_decoder = ICLocate(ICTYPE_VIDEO, m_track->handler, const_cast<BITMAPINFOHEADER*>(in), &m_decodedFormat,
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
        const tAVICHUNK& f = frames[static_cast<size_t>(i)];
        if (f.size == 0)
            continue;
        HRESULT hr = ReadChunk(file, *m_track, f, f.size, &m_chunk);
        if (FAILED(hr)) {
            m_lastDecoded = -1;
            return hr;
        }
        BITMAPINFOHEADER src = *in;
        src.biSizeImage = f.size;
        if (ICDecompress(m_decoder, f.key ? 0 : ICDECOMPRESS_NOTKEYFRAME, &src, m_chunk.data() + 8, &m_decodedFormat,
                         m_decoded.data()) != ICERR_OK) {
            m_lastDecoded = -1;
            return NKFIO_E_BADDATA;
        }
    }
    m_lastDecoded = n;
    *frame = m_decoded.data();
    return S_OK;
}

HRESULT CAviVideoStream::Black(const uint8_t** frame)
{
    const BITMAPINFOHEADER* out = reinterpret_cast<const BITMAPINFOHEADER*>(m_out);
    const int32_t height = out->biHeight < 0 ? -out->biHeight : out->biHeight;
    const size_t bytes = static_cast<size_t>(Dib_RowBytes(out->biWidth, out->biBitCount)) * static_cast<size_t>(height);
    // Palette frames take the darkest of their colours; 32-bit frames are opaque, as reduced and
    // decoded ones are; every other layout is black at zero.
    const int32_t kOpaque = 0x100;
    int32_t fill = out->biBitCount == 32 ? kOpaque : 0;
    if (out->biBitCount <= 8) {
        const RGBQUAD* colours = reinterpret_cast<const RGBQUAD*>(m_out + out->biSize);
        const uint32_t count = out->biClrUsed ? out->biClrUsed : (1u << out->biBitCount);
        int32_t best = 3 * 256;
        for (uint32_t i = 0; i < count && i < 256; ++i) {
            const int32_t sum = colours[i].rgbRed + colours[i].rgbGreen + colours[i].rgbBlue;
            if (sum < best) {
                best = sum;
                fill = static_cast<int32_t>(i);
            }
        }
        if (out->biBitCount == 4)
            fill |= fill << 4;
        else if (out->biBitCount == 1)
            fill = fill ? 0xFF : 0;
    }
    // A held frame stays where it is: the buffer grows only while none is.
    if (m_black.size() < bytes) {
        if (HeldCount() > 0 && !m_black.empty())
            return E_UNEXPECTED;
        try {
            m_black.assign(bytes, 0);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        m_blackFill = -1;
    }
    if (m_blackFill != fill) {
        if (fill == kOpaque) {
            memset(m_black.data(), 0, m_black.size());
            for (size_t i = 3; i < m_black.size(); i += 4)
                m_black[i] = 0xFF;
        } else {
            memset(m_black.data(), fill, m_black.size());
        }
        m_blackFill = fill;
    }
    *frame = m_black.data();
    return S_OK;
}

HRESULT CAviVideoStream::GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                  const void** videoFormat, int64_t* outIndex, uint32_t flags, void*)
{
    if (const HRESULT hr = VideoStream_BeginGetFrame(pixels, flags); hr != S_OK)
        return hr;
    if (index < 0 || index >= m_track->Count())
        return S_FALSE;
    EnterCriticalSection(&m_lock);
    const uint8_t* frame = nullptr;
    // Before the stream's first chunk the frame is black, made at the delivered size.
    const bool lead = index < m_track->lead;
    HRESULT hr = lead ? Black(&frame) : Decode(index - m_track->lead, &frame);
    if (SUCCEEDED(hr) && m_divisor > 1 && !lead) {
        const BITMAPINFOHEADER* out = reinterpret_cast<const BITMAPINFOHEADER*>(m_out);
        const BITMAPINFOHEADER* from = m_track->frameBytes ? m_track->Header() : &m_decodedFormat;
        const RGBQUAD* colours = m_track->frameBytes && from->biBitCount <= 8
                                     ? reinterpret_cast<const RGBQUAD*>(m_track->format + from->biSize)
                                     : nullptr;
        try {
            if (m_scaled.size() < out->biSizeImage)
                m_scaled.resize(out->biSizeImage);
            Frame_Reduce(from, colours, frame, m_divisor, m_scaled.data());
            frame = m_scaled.data();
        } catch (...) {
            hr = E_OUTOFMEMORY;
        }
        if (!HeldCount())
            UnmapViews(false);   // the reduced copy is what goes out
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

// ---- audio ----

CAviAudioStream::CAviAudioStream(CAviReader* reader, const tAVITRACK* track, int32_t typeIndex, const tPCMOUT& out)
    : m_reader(reader), m_track(track), m_out(out), m_source(track->wave.Format)
{
    m_typeIndex = typeIndex;
    m_reader->AddRef();
    InitializeCriticalSection(&m_lock);
}

CAviAudioStream::~CAviAudioStream()
{
    DeleteCriticalSection(&m_lock);
    m_reader->Release();
}

HRESULT CAviAudioStream::OpenDecoder()
{
    try {
        m_checked.assign(m_track->chunks.size(), 0);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (!m_track->framesPerBlock)
        return S_OK;
    const WAVEFORMATEX* codec = m_track->CodecFormat();
    HRESULT hr = !m_track->mpeg.starts.empty()
                     ? m_blocks.OpenPackets(&m_track->mpeg)
                     : m_blocks.Open(codec, m_track->framesPerBlock, static_cast<int64_t>(m_track->bytes / codec->nBlockAlign));
    if (FAILED(hr))
        return hr;
    m_source = m_blocks.Decoded();
    return S_OK;
}

HRESULT CAviAudioStream::ReadBytes(uint64_t pos, uint32_t bytes, uint8_t* into)
{
    const std::vector<uint64_t>& before = m_track->before;
    const std::vector<tAVICHUNK>& chunks = m_track->chunks;
    size_t i = static_cast<size_t>(std::upper_bound(before.begin(), before.end(), pos) - before.begin());
    if (i == 0)
        return NKFIO_E_BADDATA;
    --i;
    const HANDLE file = m_reader->File();
    while (bytes) {
        if (i >= chunks.size())
            return NKFIO_E_BADDATA;
        const tAVICHUNK& c = chunks[i];
        if (!m_checked[i]) {
            uint8_t header[8];
            m_checked[i] = File_ReadAt(file, c.offset - 8, header, 8) && AviChunk_HeaderFits(header, *m_track, c.size)
                               ? 1
                               : 2;
        }
        if (m_checked[i] != 1)
            return NKFIO_E_BADDATA;
        const uint64_t within = pos - before[i];
        if (within > c.size)
            return NKFIO_E_BADDATA;
        const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(c.size - within, bytes));
        if (take && !File_ReadAt(file, c.offset + within, into, take))
            return NKFIO_E_BADDATA;
        into += take;
        pos += take;
        bytes -= take;
        ++i;
    }
    return S_OK;
}

HRESULT CAviAudioStream::ReadPcm(int64_t first, int32_t n, uint8_t* dst)
{
    const uint32_t align = m_source.nBlockAlign;
    const uint64_t pos = static_cast<uint64_t>(first) * align;
    if (m_out.asStored)
        return ReadBytes(pos, static_cast<uint32_t>(n) * align, dst);
    try {
        if (m_bytes.size() < static_cast<size_t>(kConvertFrames) * align)
            m_bytes.resize(static_cast<size_t>(kConvertFrames) * align);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    int32_t done = 0;
    while (done < n) {
        const uint32_t part = static_cast<uint32_t>(std::min<int32_t>(n - done, static_cast<int32_t>(kConvertFrames)));
        HRESULT hr = ReadBytes(pos + static_cast<uint64_t>(done) * align, part * align, m_bytes.data());
        if (FAILED(hr))
            return hr;
        PcmOut_Convert(m_source, m_out, m_bytes.data(), part, dst);
        dst += static_cast<size_t>(part) * m_out.wfx.nBlockAlign;
        done += static_cast<int32_t>(part);
    }
    return S_OK;
}

HRESULT CAviAudioStream::ReadDecoded(int64_t first, int32_t n, uint8_t* dst)
{
    return m_blocks.Read(first, n, m_out, dst,
                         [](void* self, uint64_t offset, uint32_t bytes, uint8_t* into) {
                             return static_cast<CAviAudioStream*>(self)->ReadBytes(offset, bytes, into);
                         },
                         this);
}

HRESULT CAviAudioStream::ReadSamples(int64_t first, void* buffer, int32_t count, int32_t* read)
{
    if (read)
        *read = 0;
    if (!buffer || count < 0 || first < 0)
        return E_INVALIDARG;
    const int64_t frames = m_track->Count();
    if (first >= frames)
        return count ? S_FALSE : S_OK;
    const int32_t n = frames - first < count ? static_cast<int32_t>(frames - first) : count;
    // Before the stream's first chunk: silence.
    uint8_t* dst = static_cast<uint8_t*>(buffer);
    const int32_t quiet = first < m_track->lead ? static_cast<int32_t>(std::min<int64_t>(m_track->lead - first, n)) : 0;
    if (quiet) {
        const bool unsigned8 = m_out.wfx.wFormatTag == WAVE_FORMAT_PCM && m_out.wfx.wBitsPerSample == 8;
        memset(dst, unsigned8 ? 0x80 : 0, static_cast<size_t>(quiet) * m_out.wfx.nBlockAlign);
        dst += static_cast<size_t>(quiet) * m_out.wfx.nBlockAlign;
    }
    HRESULT hr = S_OK;
    if (quiet < n) {
        const int64_t from = first + quiet - m_track->lead;
        EnterCriticalSection(&m_lock);
        hr = m_track->framesPerBlock ? ReadDecoded(from, n - quiet, dst) : ReadPcm(from, n - quiet, dst);
        LeaveCriticalSection(&m_lock);
    }
    if (FAILED(hr))
        return hr;
    if (read)
        *read = n;
    return n < count ? S_FALSE : S_OK;
}

HRESULT Open(HANDLE file, const wchar_t* path, const tFIOOPENOPTIONS&, INkFileReader** out)
{
    *out = nullptr;
    tAVIFILE* avi = new (std::nothrow) tAVIFILE();
    if (!avi) {
        CloseHandle(file);
        return E_OUTOFMEMORY;
    }
    HRESULT hr;
    try {
        hr = Avi_Parse(file, avi);
    } catch (...) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        delete avi;
        CloseHandle(file);
        return hr;
    }
    const bool partial = avi->partial;
    CAviReader* r = new (std::nothrow) CAviReader(file, path, avi);
    delete avi;
    if (!r) {
        CloseHandle(file);
        return E_OUTOFMEMORY;
    }
    *out = r;
    return partial ? NKFIO_S_READINPART : S_OK;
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
