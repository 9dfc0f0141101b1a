// The reader of audio files, shared by the WAV and Wave64 formats: one audio stream of PCM (8, 16,
// 24, 32 bits) or float (32, 64 bits) samples, delivered as stored or converted to 16-bit or 8-bit
// PCM; compressed samples (ADPCM, G.711, MPEG audio) are decoded through the system's codecs.
#include "platform/fileio/fio_internal.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace fio {

namespace {

// Turns a scanned audio file into a reader object whose streams hand out samples by frame
// position. A format scanner fills a tPCMSCAN through PcmScan_ReadFormat and PcmScan_SetData, then
// hands it to PcmScan_Finish, which works out the length and creates a CPcmReader. The reader owns
// the scan results; the streams and file objects it creates hold a reference to it and read
// through its file handle. ReadSamples then takes one of three paths: raw bytes as stored,
// conversion in chunks through PcmOut_Convert, or block decoding under a lock.
const GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// An extensible header carries its real coding in SubFormat. PcmInfo_SetFormat compares it with
// these two and rewrites the tag to plain PCM or float, so the rest of the code tests wFormatTag
// only.
const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// How one stored sample is laid out. kindNone means the samples cannot be read directly: they are
// either compressed or of an unsupported width.
enum eSampleKind { kindUnsigned8, kindInt16, kindInt24, kindInt32, kindFloat32, kindFloat64, kindNone };

// Expects a tag already reduced by PcmInfo_SetFormat: an extensible tag gives kindNone even when
// its SubFormat is PCM. Widths outside the switch, such as 12 bits, give kindNone too.
eSampleKind SampleKindOf(const WAVEFORMATEX& f)
{
    if (f.wFormatTag == WAVE_FORMAT_PCM) {
        switch (f.wBitsPerSample) {
        case 8: return kindUnsigned8;
        case 16: return kindInt16;
        case 24: return kindInt24;
        case 32: return kindInt32;
        }
    } else if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        if (f.wBitsPerSample == 32)
            return kindFloat32;
        if (f.wBitsPerSample == 64)
            return kindFloat64;
    }
    return kindNone;
}

// One sample as a float in [-1, 1).
inline float ReadSample(const uint8_t* p, eSampleKind kind)
{
    switch (kind) {
    // Eight-bit PCM is unsigned with silence at 128, so 0 becomes -1.0, 128 becomes 0 and 255
    // becomes 127/128.
    case kindUnsigned8: return (static_cast<int>(p[0]) - 128) * (1.0f / 128.0f);
    case kindInt16: return static_cast<int16_t>(p[0] | (p[1] << 8)) * (1.0f / 32768.0f);
    case kindInt24: {
        // The three bytes go into the top of the 32-bit word so that the later shift right by 8
        // extends the sign. Bytes FF FF FF give 0xFFFFFF00, which is -256, and then -1.
        int32_t v = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                         (static_cast<uint32_t>(p[2]) << 24));
        return static_cast<float>(v >> 8) * (1.0f / 8388608.0f);
    }
    case kindInt32: {
        int32_t v;
        // memcpy because a sample in a packed buffer need not be aligned for its type.
        memcpy(&v, p, 4);
        // Scaled in double, since a float holds only 24 bits of precision and the sample has up to
        // 32; it is rounded once, at the end.
        return static_cast<float>(v * (1.0 / 2147483648.0));
    }
    case kindFloat32: {
        float v;
        memcpy(&v, p, 4);
        // Float samples come through unscaled and may lie beyond full scale; ToInt16 clamps them.
        return v;
    }
    case kindFloat64: {
        double v;
        memcpy(&v, p, 8);
        return static_cast<float>(v);
    }
    default: return 0.0f;
    }
}

// Scales by 32768 and rounds to nearest, so 0.5 gives 16384. Full scale 1.0 would give 32768,
// which does not fit, and is held at 32767.
inline int16_t ToInt16(float v)
{
    // Only NaN differs from itself. It would pass both range tests below and reach lrintf, so it
    // is turned into silence here.
    if (!(v == v))
        return 0;
    float s = v * 32768.0f;
    if (s >= 32767.0f)
        return 32767;
    if (s <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(lrintf(s));
}

// Exact 16-bit value of an integer source sample (so that 16-bit copies stay bit-exact).
inline int16_t ToInt16Exact(const uint8_t* p, eSampleKind kind)
{
    // Integer sources keep their top 16 bits and drop the rest without rounding: the 24-bit value
    // 0x123456 gives 0x1234. Only float sources go through ReadSample and ToInt16.
    switch (kind) {
    case kindUnsigned8: return static_cast<int16_t>((static_cast<int>(p[0]) - 128) << 8);
    case kindInt16: return static_cast<int16_t>(p[0] | (p[1] << 8));
    case kindInt24: return static_cast<int16_t>(p[1] | (p[2] << 8));
    case kindInt32: return static_cast<int16_t>(p[2] | (p[3] << 8));
    default: return ToInt16(ReadSample(p, kind));
    }
}

} // namespace

// Decides how uncompressed samples are delivered. Without a request, or with one of the same tag
// and width, they go out as stored. Otherwise only 16-bit or 8-bit PCM can be asked for; channel
// count and sample rate are never converted. After a failure, out may already be partly filled and
// must not be used.
HRESULT PcmOut_Choose(const WAVEFORMATEX& stored, const WAVEFORMATEX* request, tPCMOUT* out)
{
    eSampleKind storedKind = SampleKindOf(stored);
    if (storedKind == kindNone)
        return NKFIO_E_NOCODEC;
    out->wfx = stored;
    out->wfx.cbSize = 0;
    out->kind = storedKind;
    out->asStored = true;
    if (!request)
        return S_OK;
    if (request->nChannels != stored.nChannels || request->nSamplesPerSec != stored.nSamplesPerSec)
        return NKFIO_E_NOCODEC;
    if (request->wFormatTag == stored.wFormatTag && request->wBitsPerSample == stored.wBitsPerSample)
        return S_OK;
    if (request->wFormatTag == WAVE_FORMAT_PCM && (request->wBitsPerSample == 16 || request->wBitsPerSample == 8)) {
        out->wfx.wFormatTag = WAVE_FORMAT_PCM;
        out->wfx.wBitsPerSample = request->wBitsPerSample;
        // The frame size and byte rate must follow the new width, because ReadSamples advances the
        // caller's buffer by this nBlockAlign. Stereo at 16 bits gives 2 * 16 / 8 = 4 bytes.
        out->wfx.nBlockAlign = static_cast<WORD>(stored.nChannels * request->wBitsPerSample / 8);
        out->wfx.nAvgBytesPerSec = out->wfx.nBlockAlign * stored.nSamplesPerSec;
        out->kind = request->wBitsPerSample == 16 ? kindInt16 : kindUnsigned8;
        out->asStored = false;
        return S_OK;
    }
    return NKFIO_E_NOCODEC;
}

// Converts interleaved frames. src must hold frames * stored.nBlockAlign bytes and dst frames *
// out.wfx.nBlockAlign. Any output kind other than kindInt16 is written as 8-bit, so this is only
// for outputs whose asStored is false.
void PcmOut_Convert(const WAVEFORMATEX& stored, const tPCMOUT& out, const uint8_t* src, uint32_t frames, uint8_t* dst)
{
    const eSampleKind srcKind = SampleKindOf(stored);
    const uint32_t srcBytes = stored.wBitsPerSample / 8;
    // Channels are converted alike, so the loops run over single samples: 100 stereo frames are
    // 200 samples.
    const uint32_t samples = frames * stored.nChannels;
    const uint8_t* s = src;
    if (out.kind == kindInt16) {
        for (uint32_t i = 0; i < samples; ++i, s += srcBytes, dst += 2) {
            int16_t v = ToInt16Exact(s, srcKind);
            dst[0] = static_cast<uint8_t>(v);
            dst[1] = static_cast<uint8_t>(v >> 8);
        }
    } else {
        // Goes through the 16-bit value, keeps its high byte and moves silence back to 128. A
        // sample of 0 gives 128, -32768 gives 0, and -1 gives 127 because the shift rounds down.
        for (uint32_t i = 0; i < samples; ++i, s += srcBytes, ++dst)
            *dst = static_cast<uint8_t>((ToInt16Exact(s, srcKind) >> 8) + 128);
    }
}

// Fills in the format and the speaker description, each only if its buffer is large enough. The
// sizes are reported either way, so a caller can ask with null buffers first and allocate
// afterwards.
void Request_PutAudio(tNKFORMATREQUEST* r, const WAVEFORMATEXTENSIBLE& format, uint32_t channelMask)
{
    r->nType = NKFIO_STREAM_AUDIO;
    // The reported format: plain PCM or float for extensible files of those kinds, else as stored.
    const WAVEFORMATEX& stored = format.Format;
    // Only formats that cannot be read directly have extra bytes worth reporting. They are limited
    // to what WAVEFORMATEXTENSIBLE has room for after its WAVEFORMATEX part, 22 bytes, so the copy
    // stays inside format.
    uint32_t extra = SampleKindOf(stored) == kindNone ? stored.cbSize : 0;
    if (extra > sizeof(format) - sizeof(WAVEFORMATEX))
        extra = static_cast<uint32_t>(sizeof(format) - sizeof(WAVEFORMATEX));
    const uint32_t need = static_cast<uint32_t>(sizeof(WAVEFORMATEX)) + extra;
    if (r->pFormat && r->cbFormatCap >= need) {
        WAVEFORMATEX w = stored;
        // cbSize must match the bytes really copied, since a reader of the format uses it to find
        // the end.
        w.cbSize = static_cast<WORD>(extra);
        memcpy(r->pFormat, &w, sizeof(w));
        if (extra)
            memcpy(static_cast<uint8_t*>(r->pFormat) + sizeof(WAVEFORMATEX),
                   reinterpret_cast<const uint8_t*>(&format) + sizeof(WAVEFORMATEX), extra);
    }
    r->cbFormat = need;
    // Channel description: its size (32), then the speaker mask.
    const uint32_t desc[8] = {32, channelMask, 0, 0, 0, 0, 0, 0};
    if (r->pExtra && r->cbExtraCap >= sizeof(desc))
        memcpy(r->pExtra, desc, sizeof(desc));
    r->cbExtra = sizeof(desc);
}

// For compressed files the codec's format replaces the one written by the first overload, because
// its extra bytes can be longer than WAVEFORMATEXTENSIBLE holds. An empty codec leaves the first
// result as it is.
void Request_PutAudio(tNKFORMATREQUEST* r, const WAVEFORMATEXTENSIBLE& format, uint32_t channelMask,
                      const std::vector<uint8_t>& codec)
{
    Request_PutAudio(r, format, channelMask);
    if (codec.empty())
        return;
    const uint32_t need = static_cast<uint32_t>(codec.size());
    if (r->pFormat && r->cbFormatCap >= need)
        memcpy(r->pFormat, codec.data(), need);
    r->cbFormat = need;
}

// A null format is a plain size query and succeeds; a buffer that is too small fails, but the
// needed size has been stored by then.
HRESULT AudioStream_PutFormat(const WAVEFORMATEX& delivered, WAVEFORMATEX* format, uint32_t capacity, uint32_t* size)
{
    if (size)
        *size = sizeof(WAVEFORMATEX);
    if (!format)
        return S_OK;
    if (capacity < sizeof(WAVEFORMATEX))
        return E_INVALIDARG;
    *format = delivered;
    return S_OK;
}

// Builds a text such as "44100 Hz, 16 Bit, Stereo, PCM"; above two channels the layout becomes a
// count, as in "6 channels".
void Pcm_DescribeFormat(const WAVEFORMATEX& f, wchar_t* buffer, int32_t capacity)
{
    wchar_t text[128];
    const wchar_t* layout = f.nChannels == 1 ? L"Mono" : f.nChannels == 2 ? L"Stereo" : nullptr;
    wchar_t channels[32];
    if (layout)
        swprintf(channels, 32, L"%ls", layout);
    else
        swprintf(channels, 32, L"%u channels", static_cast<unsigned>(f.nChannels));
    const wchar_t* coding = f.wFormatTag == WAVE_FORMAT_PCM ? L"PCM"
                            : f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? L"Float"
                                                                     : L"Compressed";
    swprintf(text, 128, L"%lu Hz, %u Bit, %ls, %ls", static_cast<unsigned long>(f.nSamplesPerSec),
             static_cast<unsigned>(f.wBitsPerSample), channels, coding);
    Text_Copy(buffer, capacity, text);
}

namespace {

// Converts frames to units of 100 ns, rounded to the nearest: 44100 frames at 44100 Hz give
// 10000000, and one frame at 48000 Hz gives 208. The product is formed in double because it could
// overflow 64-bit integers for very long streams. A rate of zero gives 0.
int64_t FramesToTime(int64_t frames, uint32_t rate)
{
    if (!rate)
        return 0;
    return static_cast<int64_t>(floor(static_cast<double>(frames) * 10000000.0 / rate + 0.5));
}

class CPcmReader;

// One output format over the reader's samples. Position is passed with each read rather than kept
// here; the state that changes is the lazily opened direct handle and the block decoder, each
// behind its own lock.
class CPcmAudioStream final : public CSingleStreamImpl<INkAudioStream, NKFIO_STREAM_AUDIO> {
public:
    CPcmAudioStream(CPcmReader* reader, const tPCMOUT& out);
    ~CPcmAudioStream() override;
    // The codec of compressed samples, ready for reads.
    HRESULT OpenDecoder();

    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override;
    HRESULT STDMETHODCALLTYPE GetSampleCount(int64_t* count) override;
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format, uint32_t capacity, uint32_t* size) override
    {
        return AudioStream_PutFormat(m_out.wfx, format, capacity, size);
    }
    HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReadSamples(int64_t first, void* buffer, int32_t count, int32_t* read) override;
    HRESULT STDMETHODCALLTYPE GetFileAccess(HANDLE* file, int64_t* dataOffset, int64_t* dataBytes) override;
    // The stream keeps its overlapped handle until it is freed: reads share it.
    HRESULT STDMETHODCALLTYPE ReleaseFileHandle(HANDLE file) override
    {
        if (!file || file == INVALID_HANDLE_VALUE || file != m_direct)
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetProxyAdvice(uint32_t* advice) override;

private:
    HRESULT ReadDecoded(int64_t first, int32_t n, uint8_t* dst);

    CPcmReader* m_reader;
    tPCMOUT m_out;
    // Opened by the first successful GetFileAccess, shared by later calls and closed in the
    // destructor. Null means not opened yet.
    HANDLE m_direct = nullptr;
    SRWLOCK m_directLock = SRWLOCK_INIT;
    // Held for a whole decoded read, since concurrent reads share m_blocks.
    SRWLOCK m_decodeLock = SRWLOCK_INIT;
    CAcmBlockReader m_blocks;
};

// A view of the reader as a file. It stores nothing but a counted pointer, so the reader stays
// alive as long as this object does.
class CPcmFileObject final : public CUnknownImpl<INkFileObject> {
public:
    explicit CPcmFileObject(CPcmReader* reader);
    ~CPcmFileObject() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        static const IID* const ids[] = {&IID_INkFileObject};
        return AnswerQuery(iid, out, ids, 1);
    }
    HRESULT STDMETHODCALLTYPE GetPath(wchar_t* buffer, int32_t capacity) override;
    HRESULT STDMETHODCALLTYPE GetSize(int64_t* bytes) override;
    HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMetadata(INkMetadata** out) override;

private:
    CPcmReader* m_reader;
};

// Owns the scan results and answers questions about the file from them. m_frames starts as the
// scanned length and can only shrink, when a reopened file turns out shorter.
class CPcmReader final : public CFileReaderImpl {
public:
    CPcmReader(HANDLE file, const wchar_t* path, tPCMFILEINFO* info, const wchar_t* typeName)
        : CFileReaderImpl(file, path, NKFIO_STREAM_AUDIO), m_info(*info), m_typeName(typeName)
    {
        // The copied m_info now holds the raw pointers. Clearing them in the source leaves a
        // single owner, so a later PcmInfo_Free on the scan cannot delete them a second time.
        info->items = nullptr;
        info->itemCount = 0;
        info->markers = nullptr;
        info->cbMarkers = 0;
        m_frames = m_info.frames;
    }
    ~CPcmReader() override { PcmInfo_Free(&m_info); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        // The properties object is made from the path instead of being an interface of this
        // reader. A null out falls through to the base class.
        if (out && IsEqualIID(iid, IID_INkFileFormatProperties))
            return WavProps_Create(Path(), out);
        return CFileReaderImpl::QueryInterface(iid, out);
    }

    const WAVEFORMATEX& Stored() const { return m_info.format.Format; }
    int64_t Frames() const { return m_frames; }
    // Zero unless a codec was found. The stream code uses it as the test for whether samples are
    // decoded.
    uint32_t FramesPerBlock() const { return m_info.framesPerBlock; }
    bool Compressed() const { return !m_info.codecFormat.empty(); }
    const WAVEFORMATEX* CodecFormat() const { return reinterpret_cast<const WAVEFORMATEX*>(m_info.codecFormat.data()); }
    const tMPEGAUDIOINDEX* Packets() const { return m_info.mpeg.starts.empty() ? nullptr : &m_info.mpeg; }
    // Blocks of the data, or its MPEG frames.
    int64_t Blocks() const
    {
        // starts has one entry more than there are MPEG frames, the last being the end of the
        // final frame: starts of 0, 417, 835 describe two frames. Other data is counted in whole
        // nBlockAlign units.
        return Packets() ? static_cast<int64_t>(m_info.mpeg.starts.size()) - 1
                         : static_cast<int64_t>(m_info.dataBytes / Stored().nBlockAlign);
    }
    // How the samples are handed out for a request: compressed ones decoded to 16-bit PCM first.
    HRESULT ChooseOutput(const WAVEFORMATEX* request, tPCMOUT* out) const
    {
        // Compressed samples without a usable codec: the caller gets the reason found while
        // opening instead of a general error.
        if (Compressed() && !m_info.framesPerBlock)
            return m_info.codecResult;
        return m_info.framesPerBlock ? PcmOut_ChooseDecoded(Stored(), request, out) : PcmOut_Choose(Stored(), request, out);
    }
    uint64_t DataOffset() const { return m_info.dataOffset; }

    // Hands Metadata_Create copies of the texts, because the reader keeps its own for further
    // calls and deletes them in its destructor.
    HRESULT MakeMetadata(INkMetadata** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // At least one element is allocated, so a file without items takes the same path.
        tFIOINFOITEM* copy = new (std::nothrow) tFIOINFOITEM[m_info.itemCount > 0 ? m_info.itemCount : 1];
        if (!copy)
            return E_OUTOFMEMORY;
        int32_t n = 0;
        for (int32_t i = 0; i < m_info.itemCount; ++i) {
            size_t len = wcslen(m_info.items[i].text);
            wchar_t* t = new (std::nothrow) wchar_t[len + 1];
            // When memory runs out, the items copied so far are still delivered; n counts only
            // complete entries.
            if (!t)
                break;
            memcpy(t, m_info.items[i].text, (len + 1) * sizeof(wchar_t));
            copy[n].fourcc = m_info.items[i].fourcc;
            copy[n].text = t;
            ++n;
        }
        return Metadata_Create(copy, n, m_info.markers, m_info.cbMarkers, out, m_info.hasLoop ? m_info.loop : nullptr);
    }

    HRESULT STDMETHODCALLTYPE GetFileObject(INkFileObject** out) override
    {
        if (!out)
            return E_POINTER;
        *out = new (std::nothrow) CPcmFileObject(this);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetFileTypeText(wchar_t* buffer, int32_t capacity, int32_t) override
    {
        return Text_Copy(buffer, capacity, m_typeName);
    }
    HRESULT STDMETHODCALLTYPE GetAttributeText(wchar_t* buffer, int32_t capacity, int32_t which, int32_t kind) override
    {
        if (!buffer || capacity < 1)
            return E_INVALIDARG;
        // Kind 2 accepts index 0 only. Other kinds ignore which and get the same description.
        if (kind == 2 && which != 0)
            return E_INVALIDARG;
        Pcm_DescribeFormat(Stored(), buffer, capacity);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataRate(void* out, int32_t size, int32_t) override
    {
        return PutDataRate(out, size, Stored().nAvgBytesPerSec);
    }
    HRESULT STDMETHODCALLTYPE Reserved12(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFormatDescription(wchar_t* buffer, int32_t capacity) override
    {
        if (!buffer || capacity < 1)
            return E_INVALIDARG;
        Pcm_DescribeFormat(Stored(), buffer, capacity);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override
    {
        return NkFio_Put(length, FramesToTime(m_frames, Stored().nSamplesPerSec));
    }
    HRESULT STDMETHODCALLTYPE Reserved16(int32_t* out) override
    {
        if (out)
            *out = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamFormat(tNKFORMATREQUEST* requests, int32_t first, int32_t count) override
    {
        if (!requests || first != 0 || count != 1)
            return E_INVALIDARG;
        Request_PutAudio(&requests[0], m_info.format, m_info.channelMask, m_info.codecFormat);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateStream(INkMediaStream** out, int32_t types, int32_t stream, int32_t, int32_t,
                                           const void* request) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // There is a single stream, number 0. A types value of -1 accepts any kind; otherwise the
        // audio bit must be set.
        if (stream != 0 || (types != -1 && !(types & NKFIO_STREAM_AUDIO)))
            return E_INVALIDARG;
        if (File() == INVALID_HANDLE_VALUE)
            return E_UNEXPECTED;
        tPCMOUT of;
        HRESULT hr = ChooseOutput(static_cast<const WAVEFORMATEX*>(request), &of);
        if (FAILED(hr))
            return hr;
        CPcmAudioStream* s = new (std::nothrow) CPcmAudioStream(this, of);
        if (!s)
            return E_OUTOFMEMORY;
        // The decoder is opened after construction because a constructor cannot return an error.
        // On failure Release destroys the stream, which also gives back its reference to the
        // reader.
        hr = s->OpenDecoder();
        if (FAILED(hr)) {
            s->Release();
            return hr;
        }
        *out = s;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckFormat(int32_t stream, int32_t, int32_t, const void* request) override
    {
        if (stream != 0)
            return E_INVALIDARG;
        tPCMOUT of;
        // Makes the same choice as CreateStream but opens no decoder, so a format accepted here
        // can still fail when the stream is created.
        return ChooseOutput(static_cast<const WAVEFORMATEX*>(request), &of);
    }
    HRESULT STDMETHODCALLTYPE GetMetadata(INkMetadata** out) override { return MakeMetadata(out); }

private:
    // The file may have changed while it was closed: only frames that are still there are kept.
    HRESULT Reopened(HANDLE file) override
    {
        if (m_info.rescanMarkers)
            m_info.rescanMarkers(file, &m_info);
        uint64_t size = File_GetSize(file);
        uint64_t end = m_info.dataOffset + m_info.dataBytes;
        if (end > size) {
            // The subtraction is guarded because the file may now end before its data begins.
            // Otherwise whole blocks are kept: with 1003 bytes left and blocks of 4, dataBytes
            // becomes 1000. MPEG data has no fixed block, so nothing is cut off.
            uint64_t avail = size > m_info.dataOffset ? size - m_info.dataOffset : 0;
            m_info.dataBytes = MpegAudio_Is(Stored().wFormatTag) ? avail : avail - avail % Stored().nBlockAlign;
            // MPEG frames past the end are forgotten.
            std::vector<uint64_t>& starts = m_info.mpeg.starts;
            const bool packets = !starts.empty();
            // A start beyond the data means that the frame before it is incomplete. With starts 0,
            // 417, 835, 1253 and 1000 bytes left, 1253 goes and two frames remain. The first entry
            // always stays, so Packets() keeps reporting an index; sizes is shortened in step.
            while (starts.size() > 1 && starts.back() > m_info.dataBytes) {
                starts.pop_back();
                m_info.mpeg.sizes.pop_back();
            }
            // Frames still held: packets or blocks times the frames in each, or plain blocks for
            // uncompressed samples. Compressed data without a codec counts as 0, as it cannot be
            // read anyway.
            const int64_t held = packets                 ? static_cast<int64_t>(starts.size() - 1) * m_info.framesPerBlock
                                 : m_info.framesPerBlock ? Blocks() * m_info.framesPerBlock
                                 : Compressed()        ? 0
                                                       : Blocks();
            // The length is never raised, which keeps a shorter length taken from the fact chunk.
            if (held < m_frames)
                m_frames = held;
        }
        return S_OK;
    }

    tPCMFILEINFO m_info;
    const wchar_t* m_typeName;
    int64_t m_frames;
};

CPcmAudioStream::CPcmAudioStream(CPcmReader* reader, const tPCMOUT& out) : m_reader(reader), m_out(out)
{
    // The stream reads through the reader's file and index, so it must keep the reader alive even
    // if the caller lets go of it first.
    m_reader->AddRef();
}

CPcmAudioStream::~CPcmAudioStream()
{
    if (m_direct)
        CloseHandle(m_direct);
    m_reader->Release();
}

// Must succeed before ReadSamples is used on compressed data. MPEG audio is opened by its index of
// frames, other codecs by a fixed number of frames per block; uncompressed samples need nothing.
HRESULT CPcmAudioStream::OpenDecoder()
{
    if (!m_reader->FramesPerBlock())
        return S_OK;
    if (m_reader->Packets())
        return m_blocks.OpenPackets(m_reader->Packets());
    return m_blocks.Open(m_reader->CodecFormat(), m_reader->FramesPerBlock(), m_reader->Blocks());
}

// Compressed samples are decoded on every read: a proxy would be read faster, yet the stream can
// do without one.
HRESULT CPcmAudioStream::GetProxyAdvice(uint32_t* advice)
{
    return NkFio_Put(advice, m_reader->FramesPerBlock() ? uint32_t(NKFIO_ADVICE_PROXYOPTIONAL) : 0u);
}

HRESULT CPcmAudioStream::ReadDecoded(int64_t first, int32_t n, uint8_t* dst)
{
    AcquireSRWLockExclusive(&m_decodeLock);
    // The decoder asks for bytes by their offset within the data; the callback adds DataOffset()
    // to get the position in the file.
    const HRESULT hr = m_blocks.Read(first, n, m_out, dst,
                                     [](void* self, uint64_t offset, uint32_t bytes, uint8_t* into) -> HRESULT {
                                         CPcmReader* r = static_cast<CPcmReader*>(self);
                                         return File_ReadAt(r->File(), r->DataOffset() + offset, into, bytes)
                                                    ? S_OK
                                                    : NKFIO_E_BADDATA;
                                     },
                                     m_reader);
    ReleaseSRWLockExclusive(&m_decodeLock);
    return hr;
}

HRESULT CPcmAudioStream::GetDuration(int64_t* length)
{
    return m_reader->GetDuration(length);
}

HRESULT CPcmAudioStream::GetSampleCount(int64_t* count)
{
    if (!count)
        return E_POINTER;
    *count = m_reader->Frames();
    return S_OK;
}

// Reads up to count frames starting at first. S_OK means all were delivered, S_FALSE that the end
// cut the read short: with 1000 frames, first 900 and count 200, it stores 100 and returns
// S_FALSE. On an error read stays 0, although the buffer may already be partly written.
HRESULT CPcmAudioStream::ReadSamples(int64_t first, void* buffer, int32_t count, int32_t* read)
{
    if (read)
        *read = 0;
    if (!buffer || count < 0)
        return E_INVALIDARG;
    if (first < 0)
        return E_INVALIDARG;
    int64_t frames = m_reader->Frames();
    // Starting at or past the end is no error; asking for zero frames there still counts as
    // complete.
    if (first >= frames)
        return count ? S_FALSE : S_OK;
    int64_t n64 = frames - first;
    // Compared in 64 bits before narrowing, since the rest of a long file may not fit in 32.
    int32_t n = n64 < count ? static_cast<int32_t>(n64) : count;
    if (m_reader->FramesPerBlock()) {
        const HRESULT hr = ReadDecoded(first, n, static_cast<uint8_t*>(buffer));
        if (FAILED(hr))
            return hr;
        if (read)
            *read = n;
        return n < count ? S_FALSE : S_OK;
    }
    const WAVEFORMATEX& src = m_reader->Stored();
    uint32_t srcAlign = src.nBlockAlign;
    // For uncompressed samples a block is one frame, so frame 100 of 16-bit stereo lies 400 bytes
    // into the data.
    uint64_t offset = m_reader->DataOffset() + static_cast<uint64_t>(first) * srcAlign;
    if (m_out.asStored) {
        if (!File_ReadAt(m_reader->File(), offset, buffer, static_cast<uint32_t>(n) * srcAlign))
            return NKFIO_E_BADDATA;
    } else {
        // Conversion works through a buffer of 4096 frames, so memory use does not grow with
        // count. A read of 10000 frames takes parts of 4096, 4096 and 1808.
        const int32_t kChunk = 4096;
        uint8_t* temp = new (std::nothrow) uint8_t[static_cast<size_t>(kChunk) * srcAlign];
        if (!temp)
            return E_OUTOFMEMORY;
        uint8_t* dst = static_cast<uint8_t*>(buffer);
        int32_t done = 0;
        while (done < n) {
            int32_t part = n - done < kChunk ? n - done : kChunk;
            if (!File_ReadAt(m_reader->File(), offset, temp, static_cast<uint32_t>(part) * srcAlign)) {
                delete[] temp;
                return NKFIO_E_BADDATA;
            }
            PcmOut_Convert(src, m_out, temp, static_cast<uint32_t>(part), dst);
            // Source and destination advance by different frame sizes: from 24-bit to 16-bit
            // stereo, 6 bytes are read for every 4 written.
            dst += static_cast<size_t>(part) * m_out.wfx.nBlockAlign;
            offset += static_cast<uint64_t>(part) * srcAlign;
            done += part;
        }
        delete[] temp;
    }
    if (read)
        *read = n;
    return n < count ? S_FALSE : S_OK;
}

// Lends out a handle for reading the stored samples directly. When that is impossible, or the file
// cannot be opened, the call still returns S_OK with a null file, so callers must test the handle
// and not only the result.
HRESULT CPcmAudioStream::GetFileAccess(HANDLE* file, int64_t* dataOffset, int64_t* dataBytes)
{
    if (!file)
        return E_POINTER;
    *file = nullptr;
    if (dataOffset)
        *dataOffset = 0;
    if (dataBytes)
        *dataBytes = 0;
    // Converted or decoded samples cannot be read straight from the file.
    if (!m_out.asStored || m_reader->Compressed() || m_reader->File() == INVALID_HANDLE_VALUE)
        return S_OK;
    // The lock makes concurrent first calls share one handle; without it both could open one and
    // the first would leak. A failed open leaves m_direct null, so the next call tries again.
    AcquireSRWLockExclusive(&m_directLock);
    if (!m_direct) {
        HANDLE h = CreateFileW(m_reader->Path(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            m_direct = h;
    }
    HANDLE h = m_direct;
    ReleaseSRWLockExclusive(&m_directLock);
    if (!h)
        return S_OK;
    *file = h;
    if (dataOffset)
        *dataOffset = static_cast<int64_t>(m_reader->DataOffset());
    // Taken from the frame count, so that it agrees with GetSampleCount.
    if (dataBytes)
        *dataBytes = m_reader->Frames() * m_reader->Stored().nBlockAlign;
    return S_OK;
}

CPcmFileObject::CPcmFileObject(CPcmReader* reader) : m_reader(reader)
{
    m_reader->AddRef();
}

CPcmFileObject::~CPcmFileObject()
{
    m_reader->Release();
}

HRESULT CPcmFileObject::GetPath(wchar_t* buffer, int32_t capacity)
{
    return Text_Copy(buffer, capacity, m_reader->Path());
}

HRESULT CPcmFileObject::GetSize(int64_t* bytes)
{
    if (!bytes)
        return E_POINTER;
    *bytes = static_cast<int64_t>(File_GetSize(m_reader->File()));
    return S_OK;
}

HRESULT CPcmFileObject::GetMetadata(INkMetadata** out)
{
    return m_reader->MakeMetadata(out);
}

} // namespace

// Deletes the raw arrays and resets their pointers and counts, so a second call finds nothing to
// delete. The vector members are left alone and free themselves.
void PcmInfo_Free(tPCMFILEINFO* info)
{
    for (int32_t i = 0; i < info->itemCount; ++i)
        delete[] info->items[i].text;
    delete[] info->items;
    info->items = nullptr;
    info->itemCount = 0;
    delete[] info->markers;
    info->markers = nullptr;
    info->cbMarkers = 0;
}

// Checks and normalizes the bytes of a format chunk. info is written only at the end, so a
// rejected chunk leaves it unchanged.
HRESULT PcmInfo_SetFormat(tPCMFILEINFO* info, const uint8_t* fmt, uint32_t size)
{
    if (size < 16)
        return NKFIO_E_BADDATA;
    WAVEFORMATEXTENSIBLE f = {};
    memcpy(&f, fmt, size < sizeof(f) ? size : sizeof(f));
    // Chunks of 16 or 17 bytes end before cbSize is complete, so whatever was copied of it is
    // dropped.
    if (size < sizeof(WAVEFORMATEX))
        f.Format.cbSize = 0;
    WAVEFORMATEX& w = f.Format;
    // Later code divides by nBlockAlign and by the sample rate, so zeros must be refused here. The
    // upper limits also keep the byte rate below within 32 bits: 64 channels of 8 bytes at 1000000
    // Hz make 512000000.
    if (w.nChannels < 1 || w.nChannels > 64 || w.nSamplesPerSec < 1 || w.nSamplesPerSec > 1000000 || w.nBlockAlign < 1)
        return NKFIO_E_BADDATA;
    uint32_t mask = 0;
    if (w.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        if (size < sizeof(WAVEFORMATEXTENSIBLE) || w.cbSize < 22)
            return NKFIO_E_BADDATA;
        mask = f.dwChannelMask;
        if (IsEqualGUID(f.SubFormat, kSubtypePcm))
            w.wFormatTag = WAVE_FORMAT_PCM;
        else if (IsEqualGUID(f.SubFormat, kSubtypeFloat))
            w.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        // PCM and float need no extra bytes once the tag is plain. An unknown SubFormat keeps the
        // extensible tag and the 22 bytes that identify it.
        if (w.wFormatTag != WAVE_FORMAT_EXTENSIBLE)
            w.cbSize = 0;
        else
            w.cbSize = static_cast<WORD>(sizeof(f) - sizeof(WAVEFORMATEX)); // what is kept of it
    } else if (w.wFormatTag == WAVE_FORMAT_PCM || w.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        w.cbSize = 0;
    } else {
        // A compressed format: keep its extra bytes as far as the chunk holds them.
        uint32_t room = size > sizeof(WAVEFORMATEX) ? size - static_cast<uint32_t>(sizeof(WAVEFORMATEX)) : 0;
        if (room > sizeof(f) - sizeof(WAVEFORMATEX))
            room = sizeof(f) - sizeof(WAVEFORMATEX);
        if (w.cbSize > room)
            w.cbSize = static_cast<WORD>(room);
    }
    if (w.wFormatTag == WAVE_FORMAT_PCM || w.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        if (SampleKindOf(w) == kindNone)
            return NKFIO_E_BADDATA;
        // Frames must be packed without padding, since PcmOut_Convert steps from sample to sample
        // by width alone. Stereo at 24 bits must give 6.
        if (w.nBlockAlign != w.nChannels * (w.wBitsPerSample / 8))
            return NKFIO_E_BADDATA;
        // Computed anew instead of taken from the file, because the data rate is reported from it.
        w.nAvgBytesPerSec = w.nBlockAlign * w.nSamplesPerSec;
    }
    // Files that name no speakers get the usual ones for mono and stereo; with more channels the
    // mask stays 0.
    if (!mask)
        mask = w.nChannels == 1 ? SPEAKER_FRONT_CENTER : w.nChannels == 2 ? (SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT) : 0;
    info->format = f;
    info->cbFormat = size;
    info->channelMask = mask;
    return S_OK;
}

// Takes over the file and the contents of info in either case: on failure both are released here,
// so the caller must not close or free them again.
HRESULT PcmReader_Create(HANDLE file, const wchar_t* path, tPCMFILEINFO* info, const wchar_t* typeName,
                         INkFileReader** out)
{
    *out = nullptr;
    CPcmReader* r = new (std::nothrow) CPcmReader(file, path, info, typeName);
    if (!r) {
        CloseHandle(file);
        PcmInfo_Free(info);
        return E_OUTOFMEMORY;
    }
    *out = r;
    return S_OK;
}

HRESULT PcmScan_ReadFormat(tPCMSCAN* scan, HANDLE file, uint64_t body, uint64_t size, uint64_t end)
{
    // body is compared with end first, so that end - body cannot wrap around. The size limit
    // matches the buffer below.
    if (body > end || size > end - body || size > 1024)
        return NKFIO_E_BADDATA;
    uint8_t fmt[1024];
    if (!File_ReadAt(file, body, fmt, static_cast<uint32_t>(size)))
        return NKFIO_E_BADDATA;
    HRESULT hr = PcmInfo_SetFormat(&scan->info, fmt, static_cast<uint32_t>(size));
    if (SUCCEEDED(hr)) {
        scan->haveFormat = true;
        // Only formats that cannot be read directly get a codec format, built from the raw chunk
        // because info.format holds no more than 22 extra bytes. A filled codecFormat is what
        // marks the file as compressed.
        if (SampleKindOf(scan->info.format.Format) == kindNone)
            scan->info.codecFormat = CodecFormat_FromStored(fmt, static_cast<uint32_t>(size));
    }
    return hr;
}

void PcmScan_SetData(tPCMSCAN* scan, uint64_t body, uint64_t size, uint64_t fileSize)
{
    scan->dataOffset = body;
    // Cuts the stated size to what the file holds: data at 44 with a stated size of 5000 in a file
    // of 1044 bytes gives 1000. A start beyond the end gives 0.
    scan->dataSize = body > fileSize ? 0 : size > fileSize - body ? fileSize - body : size;
    scan->haveData = true;
}

// Last step of a scan, called with the scan's own result in hr. It needs both a format and a data
// chunk, and on every path the file handle is either closed or passed on to the reader.
HRESULT PcmScan_Finish(tPCMSCAN* scan, HRESULT hr, HANDLE file, const wchar_t* path, const wchar_t* typeName,
                       const tFIOOPENOPTIONS& options, INkFileReader** out)
{
    if (SUCCEEDED(hr) && (!scan->haveFormat || !scan->haveData))
        hr = NKFIO_E_BADDATA;
    if (FAILED(hr)) {
        PcmInfo_Free(&scan->info);
        CloseHandle(file);
        return hr;
    }
    tPCMFILEINFO& info = scan->info;
    const WAVEFORMATEX& f = info.format.Format;
    info.dataOffset = scan->dataOffset;
    // MPEG frames are of sizes of their own, whatever block the format names.
    info.dataBytes = MpegAudio_Is(f.wFormatTag) ? scan->dataSize : scan->dataSize - scan->dataSize % f.nBlockAlign;
    int64_t blocks = static_cast<int64_t>(info.dataBytes / f.nBlockAlign);
    info.frames = blocks;
    if (!info.codecFormat.empty()) {
        // Without a codec the length is only what the byte rate says: the stream cannot be read.
        uint32_t framesPerBlock = 0;
        const WAVEFORMATEX* codec = reinterpret_cast<const WAVEFORMATEX*>(info.codecFormat.data());
        if (MpegAudio_Is(f.wFormatTag)) {
            struct tAT {
                HANDLE file;
                uint64_t offset;
            } at = {file, info.dataOffset};
            // The indexer works with offsets from the start of the data; at carries the file and
            // the offset to add for each read.
            info.codecResult = MpegAudio_Index(
                [](void* self, uint64_t offset, uint32_t bytes, uint8_t* into) -> HRESULT {
                    const tAT* a = static_cast<const tAT*>(self);
                    return File_ReadAt(a->file, a->offset + offset, into, bytes) ? S_OK : NKFIO_E_BADDATA;
                },
                &at, info.dataBytes, f, &info.mpeg);
            if (SUCCEEDED(info.codecResult))
                info.codecResult = MpegAudio_QueryCodec(info.codecFormat, &info.mpeg);
            if (SUCCEEDED(info.codecResult)) {
                framesPerBlock = info.mpeg.framesPerPacket;
                blocks = static_cast<int64_t>(info.mpeg.starts.size()) - 1;
            } else {
                // Drops a partial index. Packets() looks only at whether starts is filled and
                // would otherwise report one for a stream without a codec.
                info.mpeg = tMPEGAUDIOINDEX();
            }
        } else {
            info.codecResult = AcmBlockDecoder_Query(codec, &framesPerBlock);
        }
        // Stays 0 after a failure, which together with codecResult makes ChooseOutput refuse the
        // stream while the file itself can still be opened and described.
        if (SUCCEEDED(info.codecResult))
            info.framesPerBlock = framesPerBlock;
        // With a codec the length is blocks times frames per block: 10 blocks of 505 give 5050.
        // Without one it is estimated from the byte rate: 16000 bytes at 8000 bytes per second and
        // 8000 Hz give 16000 frames. Without a byte rate it is 0.
        info.frames = framesPerBlock ? blocks * framesPerBlock
                      : f.nAvgBytesPerSec
                          ? static_cast<int64_t>(static_cast<double>(info.dataBytes) * f.nSamplesPerSec / f.nAvgBytesPerSec)
                          : 0;
        // The last block is often padded: the fact chunk says where the sound ends.
        if (scan->haveFact && !options.ignoreFactChunk && scan->factFrames < info.frames)
            info.frames = scan->factFrames;
    }
    return PcmReader_Create(file, path, &info, typeName, out);
}

} // namespace fio
