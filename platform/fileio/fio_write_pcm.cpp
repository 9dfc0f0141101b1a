// The writers' common part and the audio file writers: WAV (RIFF, up to 4 GB) and Wave64.
#include "platform/fileio/fio_write_base.h"

#include "nkrangemeta.h"
#include "nkriff.h"

#include <string.h>

#include <algorithm>
#include <memory>

#include <string>
#include <vector>

namespace fio {

// ---- the common part ----

CWriterBase::~CWriterBase()
{
    // Inside a destructor the call resolves to this class's own Close, not to an override. It is
    // harmless after an explicit Close, which has already nulled the pointers.
    Close();
}

HRESULT STDMETHODCALLTYPE CWriterBase::QueryInterface(REFIID iid, void** out)
{
    static const IID* const ids[] = {&IID_INkFileWriter};
    return AnswerQuery(iid, out, ids, 1);
}

// Gives back the references to the streams and the metadata. Nulling each pointer makes a second
// call do nothing, and lets AddStream take new streams afterwards; the path stays set.
HRESULT STDMETHODCALLTYPE CWriterBase::Close()
{
    if (m_audio) {
        m_audio->Release();
        m_audio = nullptr;
    }
    if (m_video) {
        m_video->Release();
        m_video = nullptr;
    }
    if (m_metadata) {
        m_metadata->Release();
        m_metadata = nullptr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CWriterBase::SetFileName(const wchar_t* path)
{
    if (!path || !*path)
        return E_INVALIDARG;
    // Success codes other than S_OK count as failure here too, so a path that Text_Copy reports as
    // less than fully copied is not accepted.
    return Text_Copy(m_path, MAX_PATH, path) == S_OK ? S_OK : E_INVALIDARG;
}

// Keeps the reference that QueryInterface hands out, so no AddRef is needed; Close releases it.
// Audio is asked for first: a source offering both interfaces is taken as audio, and is refused
// with E_INVALIDARG when an audio stream is already set, without being tried as video.
HRESULT STDMETHODCALLTYPE CWriterBase::AddStream(IUnknown* source, int32_t)
{
    if (!source)
        return E_POINTER;
    INkAudioStream* audio = nullptr;
    if (SUCCEEDED(source->QueryInterface(IID_INkAudioStream, reinterpret_cast<void**>(&audio))) && audio) {
        if (m_audio) {
            audio->Release();
            return E_INVALIDARG;
        }
        m_audio = audio;
        return S_OK;
    }
    INkVideoStream* video = nullptr;
    // TakesVideo comes first in the condition, so an audio-only writer does not query for video at
    // all and answers E_NOINTERFACE.
    if (TakesVideo() && SUCCEEDED(source->QueryInterface(IID_INkVideoStream, reinterpret_cast<void**>(&video))) &&
        video) {
        if (m_video) {
            video->Release();
            return E_INVALIDARG;
        }
        m_video = video;
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE CWriterBase::SetMetadata(IUnknown* metadata)
{
    if (m_metadata)
        m_metadata->Release();
    m_metadata = metadata;
    if (m_metadata)
        m_metadata->AddRef();
    return S_OK;
}

// Accepts integer PCM of 8, 16, 24 or 32 bits and 32-bit float, with one to eight channels and a
// nonzero rate. A source that reports any other tag, the extensible one included, is refused; that
// form is built here when there are more than two channels. m_audio must be set, which the caller
// checks.
HRESULT CWriterBase::ReadAudioFormat(WAVEFORMATEXTENSIBLE* format)
{
    memset(format, 0, sizeof(*format));
    WAVEFORMATEX wfx = {};
    uint32_t size = 0;
    HRESULT hr = m_audio->GetFormat(&wfx, sizeof(wfx), &size);
    if (FAILED(hr))
        return hr;
    const bool floating = wfx.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    if ((wfx.wFormatTag != WAVE_FORMAT_PCM && !floating) || !wfx.nChannels || wfx.nChannels > 8 || !wfx.nSamplesPerSec ||
        (floating ? wfx.wBitsPerSample != 32 : (wfx.wBitsPerSample % 8 || !wfx.wBitsPerSample || wfx.wBitsPerSample > 32)))
        return E_INVALIDARG;
    // Both values are computed afresh instead of taken from the source, since buffer sizes and
    // file offsets depend on them. Six channels of 24 bits give 6 * 24 / 8 = 18 bytes a frame, and
    // at 48000 Hz 864000 bytes a second.
    wfx.nBlockAlign = static_cast<WORD>(wfx.nChannels * wfx.wBitsPerSample / 8);
    wfx.nAvgBytesPerSec = wfx.nBlockAlign * wfx.nSamplesPerSec;
    wfx.cbSize = 0;
    format->Format = wfx;
    if (wfx.nChannels > 2) {
        // Indexed by channel count; each mask has as many bits set as there are channels. Six
        // channels give 0x3F: front left, front right, centre, low frequency and the two back
        // speakers.
        static const uint32_t kMasks[9] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
        format->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        // The bytes that follow cbSize in the extensible form: 2 for the valid bits, 4 for the
        // channel mask and 16 for the subformat.
        format->Format.cbSize = 22;
        format->Samples.wValidBitsPerSample = wfx.wBitsPerSample;
        format->dwChannelMask = kMasks[wfx.nChannels];
        static const GUID kPcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
        static const GUID kFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
        format->SubFormat = floating ? kFloat : kPcm;
    }
    return S_OK;
}

// Fills exactly the given number of frames or fails; the buffer must hold frames * align bytes.
HRESULT CWriterBase::ReadAudio(int64_t first, uint8_t* buffer, int32_t frames, uint32_t align)
{
    int32_t got = 0;
    HRESULT hr = m_audio->ReadSamples(first, buffer, frames, &got);
    if (FAILED(hr))
        return hr;
    // A count outside the block is not used as an offset: it is treated as nothing read, and the
    // whole block is zeroed below.
    if (got < 0 || got > frames)
        got = 0;
    // A source that ends early leaves silence, so the file keeps its length.
    if (got < frames)
        memset(buffer + static_cast<size_t>(got) * align, 0, static_cast<size_t>(frames - got) * align);
    return S_OK;
}

// Only a cancel stops the writing. Any other failure of the progress object is dropped, so a
// broken display does not cost the user the file.
HRESULT CWriterBase::Report(IRenderProgress* progress, int64_t done)
{
    if (!progress)
        return S_OK;
    HRESULT hr = progress->SetProgress(done);
    return hr == NKFIO_E_CANCELLED ? NKFIO_E_CANCELLED : S_OK;
}

namespace {

// These helpers store the low byte first, one byte at a time, so the target needs no alignment:
// Le32 of 0x12345678 gives 78 56 34 12.
inline void Le16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void Le32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void Le64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The format chunk's body as stored: 16 bytes for plain formats, 40 for extensible ones.
uint32_t FormatBytes(const WAVEFORMATEXTENSIBLE& f, uint8_t* out)
{
    // Written field by field at fixed offsets, independent of how the structure is laid out in
    // memory. The caller's buffer must have room for the 40 bytes of the longer form.
    Le16(out, f.Format.wFormatTag);
    Le16(out + 2, f.Format.nChannels);
    Le32(out + 4, f.Format.nSamplesPerSec);
    Le32(out + 8, f.Format.nAvgBytesPerSec);
    Le16(out + 12, f.Format.nBlockAlign);
    Le16(out + 14, f.Format.wBitsPerSample);
    // A plain format ends before the cbSize field, hence 16 bytes and not 18.
    if (f.Format.wFormatTag != WAVE_FORMAT_EXTENSIBLE)
        return 16;
    Le16(out + 16, 22);
    Le16(out + 18, f.Samples.wValidBitsPerSample);
    Le32(out + 20, f.dwChannelMask);
    memcpy(out + 24, &f.SubFormat, 16);
    return 40;
}

// ANSI text of an item or a label, zero-terminated.
std::string Narrow(const wchar_t* text)
{
    // With a length of -1 the count returned includes the terminator, so the string's size does as
    // well: "Take" comes back with size 5. If the conversion fails, the result is a lone
    // terminator.
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;  // holds its terminator
}

// Appends identifier, size, body and, after an odd body, a zero byte that the size does not count.
// A 5-byte body stores size 5 and adds 14 bytes. The body must not lie inside the target vector,
// because the resize may move its storage.
void PutChunk(std::vector<uint8_t>* to, const char* id, const void* body, size_t bytes)
{
    const size_t at = to->size();
    to->resize(at + 8 + bytes + (bytes & 1), 0);
    memcpy(&(*to)[at], id, 4);
    Le32(&(*to)[at + 4], static_cast<uint32_t>(bytes));
    if (bytes)
        memcpy(&(*to)[at + 8], body, bytes);
}

// The chunks a WAV file keeps its markers and texts in: "cue " with a point per marker and region,
// a LIST of type "adtl" with their names ("labl") and the regions' lengths ("ltxt"), and a LIST of
// type "INFO". Markers past the file's end are left out.
// More metadata than this is no metadata a WAV file keeps.
constexpr size_t kMostMetadataBytes = 64u * 1024 * 1024;

// Returns an empty vector when there is nothing to store. What it returns has an even length,
// since PutChunk pads each chunk.
std::vector<uint8_t> WaveMetadataChunks(INkRangeMetadata* meta, uint32_t rate, int64_t frames)
{
    std::vector<uint8_t> out;
    std::vector<tFIOMARKER> markers;
    IStream* stream = nullptr;
    if (meta->GetMarkerStream(&stream) == S_OK && stream) {
        const std::vector<uint8_t> bytes = Stream_ReadAll(stream, kMostMetadataBytes);
        // A failed parse may have left some markers behind; they are all dropped rather than
        // stored in part.
        if (bytes.empty() ||
            FAILED(Markers_Parse(bytes.data(), static_cast<uint32_t>(bytes.size()), rate, &markers)))
            markers.clear();
        stream->Release();
    }
    std::vector<tFIOMARKER> kept;
    // A marker exactly at the end is kept. The position must also fit the 32-bit field of a cue
    // point, and no more than 4096 markers are stored.
    for (const tFIOMARKER& m : markers)
        if (m.position <= static_cast<uint64_t>(frames) && m.position <= 0xFFFFFFFFu && kept.size() < 4096)
            kept.push_back(m);
    if (!kept.empty()) {
        // A count of 4 bytes and 24 bytes per point, so three markers take 76. The zero fill
        // supplies the chunk start and block start fields, which are not set below.
        std::vector<uint8_t> cue(4 + 24 * kept.size(), 0);
        Le32(&cue[0], static_cast<uint32_t>(kept.size()));
        std::vector<uint8_t> adtl = {'a', 'd', 't', 'l'};
        for (size_t i = 0; i < kept.size(); ++i) {
            const tFIOMARKER& m = kept[i];
            uint8_t* p = &cue[4 + 24 * i];
            // Numbered from 1; the same number in "labl" and "ltxt" ties a name or a length to its
            // cue point.
            const uint32_t id = static_cast<uint32_t>(i + 1);
            Le32(p, id);
            Le32(p + 4, static_cast<uint32_t>(m.position));
            memcpy(p + 8, "data", 4);
            Le32(p + 20, static_cast<uint32_t>(m.position));
            if (m.name[0]) {
                const std::string name = Narrow(m.name);
                std::vector<uint8_t> labl(4 + name.size());
                Le32(labl.data(), id);
                memcpy(labl.data() + 4, name.data(), name.size());
                PutChunk(&adtl, "labl", labl.data(), labl.size());
            }
            if (m.region) {
                // Only the first 12 bytes are set; the country, language, dialect and code page
                // fields stay zero.
                uint8_t ltxt[20] = {};
                Le32(ltxt, id);
                uint64_t length = m.length;
                // A region running past the end is cut there: in a file of 1000 frames, one at 900
                // with length 300 becomes 100. The subtraction cannot wrap, as kept markers lie at
                // or before the end.
                if (length > static_cast<uint64_t>(frames) - m.position)
                    length = static_cast<uint64_t>(frames) - m.position;
                Le32(ltxt + 4, static_cast<uint32_t>(length));
                memcpy(ltxt + 8, "rgn ", 4);
                PutChunk(&adtl, "ltxt", ltxt, sizeof(ltxt));
            }
        }
        PutChunk(&out, "cue ", cue.data(), cue.size());
        // The first four bytes are just the list type, so a list with neither names nor regions is
        // left out.
        if (adtl.size() > 4)
            PutChunk(&out, "LIST", adtl.data(), adtl.size());
    }
    std::vector<uint8_t> info = {'I', 'N', 'F', 'O'};
    std::vector<uint8_t> summary;
    if (meta->GetSummaryStream(&stream) == S_OK && stream) {
        summary = Stream_ReadAll(stream, kMostMetadataBytes);
        stream->Release();
    }
    // Records of the summary stream: size, identifier, text bytes, text.
    uint32_t count = 0;
    // A stream too short for its header leaves the count at zero, and the loop below does not run.
    if (summary.size() >= NKRANGEMETA_HEADERBYTES)
        memcpy(&count, summary.data() + 8, 4);
    size_t at = NKRANGEMETA_HEADERBYTES;
    for (uint32_t i = 0; i < count && i < 64 && at + NKRANGEMETA_SUMMARYBYTES <= summary.size(); ++i) {
        uint32_t head = 0, id = 0, bytes = 0;
        memcpy(&head, &summary[at], 4);
        memcpy(&id, &summary[at + 4], 4);
        memcpy(&bytes, &summary[at + 8], 4);
        if (head < NKRANGEMETA_SUMMARYBYTES || bytes > summary.size() - at - head)
            break;
        // The size is in bytes, two to a character. The stored text may carry its own terminator,
        // so it is cut at the first zero.
        std::wstring text(reinterpret_cast<const wchar_t*>(&summary[at + head]), bytes / 2);
        text.resize(wcsnlen(text.c_str(), text.size()));
        // Moves on before the test for empty text, or the same record would be read again on every
        // remaining turn.
        at += head + bytes;
        if (text.empty())
            continue;
        const std::string narrow = Narrow(text.c_str());
        char four[4];
        // The identifier's bytes go out in the order they came in and serve directly as the
        // chunk's name.
        memcpy(four, &id, 4);
        PutChunk(&info, four, narrow.data(), narrow.size());
    }
    if (info.size() > 4)
        PutChunk(&out, "LIST", info.data(), info.size());
    return out;
}

// The bytes of each read of the source and write to the file.
constexpr uint32_t kPcmBlockBytes = 1u << 20;

// Writes one audio stream as WAV, Wave64 or compressed WAV. Write picks the form: a codec format
// counts only without Wave64, and markers and texts go only into uncompressed WAV.
class CPcmWriter final : public CWriterBase {
public:
    CPcmWriter(bool wave64, const WAVEFORMATEX* codec) : m_wave64(wave64)
    {
        // The format is copied with the extra bytes cbSize announces, so the caller's structure
        // need not live on. A cbSize of 12 gives 18 + 12 = 30 bytes. A null codec leaves the
        // vector empty, which means plain PCM.
        if (codec)
            m_codec.assign(reinterpret_cast<const uint8_t*>(codec),
                           reinterpret_cast<const uint8_t*>(codec) + sizeof(WAVEFORMATEX) + codec->cbSize);
    }
    HRESULT STDMETHODCALLTYPE Write(IRenderProgress* progress) override;

private:
    bool TakesVideo() const override { return false; }
    HRESULT WriteCompressed(IRenderProgress* progress, const WAVEFORMATEXTENSIBLE& pcm, int64_t frames);
    bool m_wave64;
    std::vector<uint8_t> m_codec;
};

// The PCM through an installed audio compressor into a WAV file: the compressor's format, a
// "fact" chunk with the frame count and the compressed data, written in blocks as they come.
HRESULT CPcmWriter::WriteCompressed(IRenderProgress* progress, const WAVEFORMATEXTENSIBLE& pcm, int64_t frames)
{
    const WAVEFORMATEX* codec = reinterpret_cast<const WAVEFORMATEX*>(m_codec.data());
    const uint32_t align = pcm.Format.nBlockAlign;
    const int32_t kFrames = 16384;
    CAcmEncoder encoder;
    // Opened before the file is created, so a compressor that refuses the format fails with
    // nothing made on the disk.
    HRESULT hr = encoder.Open(pcm.Format, codec, kFrames * align);
    if (FAILED(hr))
        return hr;
    if (progress)
        progress->Begin(frames);
    CFileOut out;
    hr = out.Create(m_path);
    const uint32_t fmtBytes = static_cast<uint32_t>(m_codec.size());
    std::vector<uint8_t> head;
    if (SUCCEEDED(hr)) {
        // RIFF header, format chunk with its padding, "fact" chunk and the header of "data". A
        // 30-byte format makes 70 bytes. The RIFF and data sizes stay zero until the compressed
        // length is known.
        head.resize(12 + 8 + fmtBytes + (fmtBytes & 1) + 12 + 8, 0);
        memcpy(&head[0], "RIFF", 4);
        memcpy(&head[8], "WAVEfmt ", 8);
        Le32(&head[16], fmtBytes);
        memcpy(&head[20], m_codec.data(), fmtBytes);
        uint8_t* fact = &head[20 + fmtBytes + (fmtBytes & 1)];
        memcpy(fact, "fact", 4);
        Le32(fact + 4, 4);
        Le32(fact + 8, static_cast<uint32_t>(frames));
        memcpy(fact + 12, "data", 4);
        hr = out.Write(head.data(), static_cast<uint32_t>(head.size()));
    }
    std::vector<uint8_t> in(static_cast<size_t>(kFrames) * align), packed;
    uint64_t dataBytes = 0;
    // Runs once more after the last frame, with no input and last set, so the encoder can hand out
    // what it still holds. 40000 frames go as 16384, 16384, 7232 and then 0; an empty source makes
    // just the final call.
    for (int64_t done = 0; SUCCEEDED(hr);) {
        const bool last = done >= frames;
        const int32_t n = last ? 0 : (frames - done < kFrames ? static_cast<int32_t>(frames - done) : kFrames);
        if (n)
            hr = ReadAudio(done, in.data(), n, align);
        if (SUCCEEDED(hr))
            hr = encoder.Encode(in.data(), static_cast<uint32_t>(n) * align, last, &packed);
        if (SUCCEEDED(hr) && !packed.empty())
            hr = out.Write(packed.data(), static_cast<uint32_t>(packed.size()));
        dataBytes += packed.size();
        // The compressed length cannot be known beforehand, so the 4 GB limit is checked as the
        // data grows.
        if (SUCCEEDED(hr) && dataBytes > 0xFFFFFFFFull - head.size())
            hr = NKFIO_E_TOOLARGE;
        done += n;
        if (SUCCEEDED(hr) && !last)
            hr = Report(progress, done);
        if (last)
            break;
    }
    encoder.Close();
    if (FAILED(hr))
        return hr;
    uint8_t size[4];
    if (dataBytes & 1)
        hr = out.WriteZeros(1);
    // The data size leaves out the padding byte, while the RIFF size below counts it. The field is
    // the last four bytes of the header, hence the offset head.size() - 4.
    Le32(size, static_cast<uint32_t>(dataBytes));
    if (SUCCEEDED(hr))
        hr = out.WriteAt(head.size() - 4, size, 4);
    Le32(size, static_cast<uint32_t>(out.Position() - 8));
    if (SUCCEEDED(hr))
        hr = out.WriteAt(4, size, 4);
    return FAILED(hr) ? hr : out.Commit();
}

HRESULT CPcmWriter::Write(IRenderProgress* progress)
{
    if (!m_path[0] || !m_audio)
        return E_UNEXPECTED;
    WAVEFORMATEXTENSIBLE format;
    HRESULT hr = ReadAudioFormat(&format);
    if (FAILED(hr))
        return hr;
    int64_t frames = 0;
    hr = m_audio->GetSampleCount(&frames);
    if (FAILED(hr))
        return hr;
    if (frames < 0)
        frames = 0;
    if (!m_codec.empty() && !m_wave64)
        return WriteCompressed(progress, format, frames);
    const uint32_t align = format.Format.nBlockAlign;
    const uint64_t dataBytes = static_cast<uint64_t>(frames) * align;
    uint8_t fmt[40];
    const uint32_t fmtBytes = FormatBytes(format, fmt);
    // Headers and a possible padding byte are counted with the samples. Checked before the file is
    // created, so a render that is too long is refused at once.
    if (!m_wave64 && dataBytes + 12 + 8 + fmtBytes + 8 + 1 > 0xFFFFFFFFull)
        return NKFIO_E_TOOLARGE;
    if (progress)
        progress->Begin(frames);
    // Two large blocks: one is read while the other goes to the file (lent to it, not copied). They
    // are made before the file, so that they outlive any write still in flight when it goes.
    const int32_t block = static_cast<int32_t>(std::max<uint32_t>(16384, kPcmBlockBytes / align));
    // For 16-bit stereo a block is 262144 frames, one MiB.
    std::unique_ptr<uint8_t[]> blocks[2] = {std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(block) * align]),
                                            std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(block) * align])};
    if (!blocks[0] || !blocks[1])
        return E_OUTOFMEMORY;
    CFileOut out;
    hr = out.Create(m_path);
    if (FAILED(hr))
        return hr;
    if (m_wave64) {
        // Room for the longer format; with the 16-byte one only 104 of the 128 bytes are written.
        // The RIFF size is zero for now and is set at the end.
        uint8_t head[40 + 24 + 40 + 24];
        memcpy(head, &NKRIFF64_ID_RIFF, 16);
        Le64(head + 16, 0);
        memcpy(head + 24, &NKRIFF64_ID_WAVE, 16);
        // Wave64 chunk sizes include their own 24-byte header, unlike those of WAV: 40 or 64 here,
        // and 24 + dataBytes for the data.
        const uint32_t fmtChunk = 24 + fmtBytes;   // a multiple of 8 for both format sizes
        memcpy(head + 40, &NKRIFF64_ID_FMT, 16);
        Le64(head + 56, fmtChunk);
        memcpy(head + 64, fmt, fmtBytes);
        uint8_t* data = head + 64 + fmtBytes;
        memcpy(data, &NKRIFF64_ID_DATA, 16);
        Le64(data + 16, 24 + dataBytes);
        hr = out.Write(head, 40 + fmtChunk + 24);
    } else {
        uint8_t head[12 + 8 + 40 + 8];
        memcpy(head, "RIFF", 4);
        Le32(head + 4, 0);
        memcpy(head + 8, "WAVEfmt ", 8);
        Le32(head + 16, fmtBytes);
        memcpy(head + 20, fmt, fmtBytes);
        memcpy(head + 20 + fmtBytes, "data", 4);
        Le32(head + 24 + fmtBytes, static_cast<uint32_t>(dataBytes));
        // 44 bytes with a plain format, 68 with an extensible one. The data size is already final,
        // because ReadAudio fills up short reads; only the RIFF size is set later.
        hr = out.Write(head, 28 + fmtBytes);
    }
    for (int64_t done = 0, k = 0; SUCCEEDED(hr) && done < frames; k ^= 1) {
        const int32_t n = frames - done < block ? static_cast<int32_t>(frames - done) : block;
        uint8_t* buffer = blocks[k].get();
        // The block may still be queued from two turns ago, and refilling it then would change
        // samples not yet written. On its first use there is nothing to wait for. A failed write
        // of an earlier block also shows up here and ends the loop.
        hr = out.WaitWritten(buffer);
        if (SUCCEEDED(hr))
            hr = ReadAudio(done, buffer, n, align);
        if (SUCCEEDED(hr))
            hr = out.WriteBorrowed(buffer, static_cast<uint32_t>(n) * align);
        done += n;
        if (SUCCEEDED(hr))
            hr = Report(progress, done);
    }
    if (FAILED(hr))
        return hr;
    // Padding and the sizes that count it.
    uint8_t size[8];
    if (m_wave64) {
        // Wave64 chunks start at multiples of 8: 10 data bytes need 6 more. The outer remainder
        // turns 8 into 0 when the data already fits.
        const uint32_t pad = static_cast<uint32_t>((8 - dataBytes % 8) % 8);
        hr = out.WriteZeros(pad);
        // The Wave64 size covers the whole file, its own header included, so nothing is subtracted
        // as it is for WAV below.
        Le64(size, out.Position());
        if (SUCCEEDED(hr))
            hr = out.WriteAt(16, size, 8);
    } else {
        // Padded before the metadata, so that the chunks after the data begin at an even offset.
        if (dataBytes & 1)
            hr = out.WriteZeros(1);
        INkRangeMetadata* meta = nullptr;
        // Metadata is optional: an object without this interface gives a file without markers and
        // texts, not an error.
        if (SUCCEEDED(hr) && m_metadata &&
            SUCCEEDED(m_metadata->QueryInterface(IID_INkRangeMetadata, reinterpret_cast<void**>(&meta))) && meta) {
            const std::vector<uint8_t> chunks = WaveMetadataChunks(meta, format.Format.nSamplesPerSec, frames);
            meta->Release();
            // The earlier size check did not count these chunks. The 8 is taken off because the
            // RIFF size leaves out its own identifier and size field.
            if (!chunks.empty() && out.Position() + chunks.size() - 8 > 0xFFFFFFFFull)
                hr = NKFIO_E_TOOLARGE;
            else if (!chunks.empty())
                hr = out.Write(chunks.data(), static_cast<uint32_t>(chunks.size()));
        }
        Le32(size, static_cast<uint32_t>(out.Position() - 8));
        // WriteAt first waits for the queued blocks and afterwards puts the file pointer back at
        // the end.
        if (SUCCEEDED(hr))
            hr = out.WriteAt(4, size, 4);
    }
    if (FAILED(hr))
        return hr;
    // Only now does the target get the new content; a failure on any path above leaves an existing
    // file as it was.
    return out.Commit();
}

} // namespace

// A null codec asks for plain PCM; with wave64 set a codec is accepted but has no effect on the
// file.
HRESULT PcmWriter_Create(bool wave64, const WAVEFORMATEX* codec, INkFileWriter** out)
{
    *out = new (std::nothrow) CPcmWriter(wave64, codec);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace fio
