// AVI files: one video stream (24-bit frames as they are, or through an installed video
// compressor) and one PCM audio stream interleaved frame by frame. Files grow past the first RIFF
// in further "AVIX" segments with the standard and super indexes readers of large files expect;
// the first segment also carries the old-style index.
#include "platform/fileio/fio_write_base.h"

#include <vfw.h>

#include <emmintrin.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

namespace fio {

// Write runs the whole job: it reads the source formats, starts the video compressor if one is
// chosen, creates the file, writes the header, then alternates WriteFrame with the audio for that
// frame, and Finish completes the indexes and commits. Video and audio both go through Chunk,
// which notes each chunk in its stream's tSTREAMOUT and calls EndSegment and BeginSegment when the
// segment would outgrow its limit. Header lays out its fields at their final size and remembers
// their positions, so that Finish can patch the totals over the same bytes. A failure after the
// file is created ends in Abandon.
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40, "the stored extensible format is 40 bytes");

namespace {

constexpr uint32_t Cc(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Segments a super index can name; with 1 GB segments, 256 GB of file.
const uint32_t kSuperEntries = 256;
// 24 bytes of index head and 16 for each tSUPERENTRY (8 + 4 + 4), 4120 in all. Header reserves
// them for each stream before any segment has ended, and EndSegment refuses a 257th segment, so
// the entries cannot outgrow them.
const uint32_t kSuperBytes = 24 + 16 * kSuperEntries;

void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put64(std::vector<uint8_t>& b, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct tINDEXENTRY {
    uint64_t offset;   // of the chunk's data in the file
    uint32_t size;
    bool key;
};

struct tSUPERENTRY {
    uint64_t offset;   // of the standard index chunk
    uint32_t size;
    uint32_t duration;
};

// One stream's running state. segment is emptied whenever a segment ends, while super, ticks and
// largest run through the whole file; ticks - segmentTicks is the length of the open segment.
struct tSTREAMOUT {
    uint32_t chunkId;                   // "00dc", "01wb"
    uint32_t indexId;                   // "ix00", "ix01"
    std::vector<tINDEXENTRY> segment;   // chunks of the open segment
    std::vector<tSUPERENTRY> super;
    uint64_t ticks = 0;                 // frames or sample blocks so far
    uint64_t segmentTicks = 0;
    uint32_t largest = 0;
    size_t strhAt = 0;                  // positions inside the header block
    size_t indxAt = 0;
};

class CAviWriter final : public CWriterBase {
public:
    CAviWriter(uint32_t codec, int32_t quality, const WAVEFORMATEX* audioCodec) : m_codec(codec), m_quality(quality)
    {
        // The format is copied with the cbSize bytes that follow it, so the caller's need not
        // outlive the call.
        if (audioCodec)
            m_audioCodec.assign(reinterpret_cast<const uint8_t*>(audioCodec),
                                reinterpret_cast<const uint8_t*>(audioCodec) + sizeof(WAVEFORMATEX) + audioCodec->cbSize);
    }
    ~CAviWriter() override
    {
        // Members are destroyed in reverse order, so m_frames would go before m_out, whose thread
        // may still be reading a borrowed frame.
        m_out.Abandon();   // before the frames it may still be writing go
        EndCompressor();
    }
    HRESULT STDMETHODCALLTYPE Write(IRenderProgress* progress) override;

private:
    bool TakesVideo() const override { return true; }
    HRESULT StartCompressor();
    void EndCompressor();
    HRESULT Header(uint32_t num, uint32_t den, uint32_t frames, uint64_t samples);
    HRESULT BeginSegment();
    HRESULT EndSegment();
    // borrowed: data stays as it is until m_out has written it.
    HRESULT Chunk(tSTREAMOUT* s, const void* data, uint32_t bytes, bool key, uint32_t ticks, bool borrowed = false);
    HRESULT WriteFrame(int64_t index);
    HRESULT Finish();

    uint32_t m_codec;
    int32_t m_quality;
    CFileOut m_out;
    std::vector<uint8_t> m_header;   // the file's start up to the movi list, patched at the end
    tSTREAMOUT m_vs, m_as;
    bool m_haveVideo = false, m_haveAudio = false;
    WAVEFORMATEXTENSIBLE m_wfx = {};
    std::vector<uint8_t> m_audioCodec;  // the compressed format the audio stream is encoded to, or empty
    CAcmEncoder m_encoder;
    BITMAPINFOHEADER m_in = {};       // 24-bit frames as they go to the file or the compressor
    std::vector<uint8_t> m_outFormat; // the stream's format as stored
    // Frames as they go to the file, in turn: one is written out while the next is made.
    std::vector<uint8_t> m_frames[2];
    // Index into m_frames. With a compressor it stays 0, as frames are not borrowed then and
    // m_frames[1] is left empty.
    int32_t m_nextFrame = 0;
    COMPVARS m_cv = {};
    bool m_compressing = false;
    // The open segment.
    uint64_t m_riffAt = 0, m_moviAt = 0;
    int32_t m_segments = 0;
    uint32_t m_firstFrames = 0;
    std::vector<uint8_t> m_idx1;
    size_t m_avihAt = 0, m_dmlhAt = 0, m_moviSizeAt = 0;
};

HRESULT CAviWriter::StartCompressor()
{
    m_cv.cbSize = sizeof(m_cv);
    m_cv.dwFlags = ICMF_COMPVARS_VALID;
    m_cv.fccType = ICTYPE_VIDEO;
    m_cv.fccHandler = m_codec;
    m_cv.lQ = m_quality > 0 ? m_quality : ICQUALITY_DEFAULT;
    m_cv.lKey = 15;
    m_cv.hic = ICOpen(ICTYPE_VIDEO, m_codec, ICMODE_COMPRESS);
    if (!m_cv.hic)
        return NKFIO_E_NOCODEC;
    BITMAPINFO in = {};
    in.bmiHeader = m_in;
    if (!ICSeqCompressFrameStart(&m_cv, &in)) {
        ICClose(m_cv.hic);
        m_cv.hic = nullptr;
        return NKFIO_E_NOCODEC;
    }
    m_compressing = true;
    const BITMAPINFO* out = m_cv.lpbiOut;
    // The compressor's format can be longer than a BITMAPINFOHEADER: biSize includes its extra
    // bytes, and a colour table adds 4 bytes an entry. The whole goes into the header as the
    // stream's format.
    const uint32_t bytes = out->bmiHeader.biSize + out->bmiHeader.biClrUsed * 4;
    m_outFormat.assign(reinterpret_cast<const uint8_t*>(out), reinterpret_cast<const uint8_t*>(out) + bytes);
    return S_OK;
}

void CAviWriter::EndCompressor()
{
    // Can run twice, once from Write and again from the destructor: m_compressing and m_cv.hic are
    // cleared as each part is undone. The frame sequence has to end before the handle it uses is
    // freed.
    if (m_compressing) {
        ICSeqCompressFrameEnd(&m_cv);
        m_compressing = false;
    }
    if (m_cv.hic) {
        ICCompressorFree(&m_cv);
        m_cv.hic = nullptr;
    }
}

HRESULT CAviWriter::Header(uint32_t num, uint32_t den, uint32_t frames, uint64_t samples)
{
    std::vector<uint8_t>& h = m_header;
    h.clear();
    // list returns the position of its size field, and close later fills that field with the
    // number of bytes that follow it. A list holding just its type would close with size 4. Lists
    // are closed from the inside out, odml before hdrl.
    auto list = [&](uint32_t type) {
        Put32(h, Cc('L', 'I', 'S', 'T'));
        size_t at = h.size();
        Put32(h, 0);
        Put32(h, type);
        return at;
    };
    auto close = [&](size_t at) { Set32(h, at, static_cast<uint32_t>(h.size() - at - 4)); };
    Put32(h, Cc('R', 'I', 'F', 'F'));
    Put32(h, 0);
    Put32(h, Cc('A', 'V', 'I', ' '));
    size_t hdrl = list(Cc('h', 'd', 'r', 'l'));
    Put32(h, Cc('a', 'v', 'i', 'h'));
    Put32(h, 56);
    m_avihAt = h.size();
    const double rate = den ? static_cast<double>(num) / den : 25.0;
    // Microseconds a frame, rounded: 25 frames a second give 40000, 30000/1001 give 33367.
    Put32(h, m_haveVideo ? static_cast<uint32_t>(1e6 / rate + 0.5) : 0);
    Put32(h, 0);                               // max bytes per second, set at the end
    Put32(h, 0);
    Put32(h, 0x10 | 0x100);                    // has an index, interleaved
    Put32(h, 0);                               // frames of the first segment, set at the end
    Put32(h, 0);
    Put32(h, (m_haveVideo ? 1 : 0) + (m_haveAudio ? 1 : 0));
    Put32(h, 0);                               // suggested buffer, set at the end
    Put32(h, m_haveVideo ? static_cast<uint32_t>(m_in.biWidth) : 0);
    Put32(h, m_haveVideo ? static_cast<uint32_t>(m_in.biHeight) : 0);
    for (int i = 0; i < 4; ++i)
        Put32(h, 0);
    auto strl = [&](tSTREAMOUT* s, bool video) {
        size_t l = list(Cc('s', 't', 'r', 'l'));
        Put32(h, Cc('s', 't', 'r', 'h'));
        Put32(h, 56);
        s->strhAt = h.size();
        Put32(h, video ? Cc('v', 'i', 'd', 's') : Cc('a', 'u', 'd', 's'));
        Put32(h, video ? m_codec : 0);
        Put32(h, 0);
        Put32(h, 0);
        Put32(h, 0);
        // A compressed audio stream counts in the compressor's blocks.
        const WAVEFORMATEX& af = m_audioCodec.empty() ? m_wfx.Format : *reinterpret_cast<const WAVEFORMATEX*>(m_audioCodec.data());
        // Rate divided by scale gives the stream's ticks a second, in the unit Chunk counts. Video
        // with num 30000 and den 1001 stores scale 1001 and rate 30000; 16-bit stereo PCM at 48
        // kHz stores 4 and 192000, which is 48000 sample blocks a second.
        Put32(h, video ? den : af.nBlockAlign);
        Put32(h, video ? num : af.nAvgBytesPerSec);
        Put32(h, 0);
        Put32(h, video ? frames : static_cast<uint32_t>(samples));
        Put32(h, 0);                           // suggested buffer, set at the end
        Put32(h, 0xFFFFFFFFu);
        Put32(h, video ? 0 : af.nBlockAlign);
        Put16(h, 0);
        Put16(h, 0);
        Put16(h, video ? static_cast<uint32_t>(m_in.biWidth) : 0);
        Put16(h, video ? static_cast<uint32_t>(m_in.biHeight) : 0);
        Put32(h, Cc('s', 't', 'r', 'f'));
        if (video) {
            Put32(h, static_cast<uint32_t>(m_outFormat.size()));
            h.insert(h.end(), m_outFormat.begin(), m_outFormat.end());
        } else if (!m_audioCodec.empty()) {
            Put32(h, static_cast<uint32_t>(m_audioCodec.size()));
            h.insert(h.end(), m_audioCodec.begin(), m_audioCodec.end());
        } else {
            // 18 is a plain WAVEFORMATEX with its cbSize, 40 the whole extensible format; m_wfx
            // begins with the former, so one pointer serves both.
            const uint32_t bytes = m_wfx.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? 40 : 18;
            Put32(h, bytes);
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&m_wfx);
            h.insert(h.end(), p, p + bytes);
        }
        // A compressed format may have an odd length; the pad byte is not part of the size written
        // above it.
        if (h.size() & 1)
            h.push_back(0);
        Put32(h, Cc('i', 'n', 'd', 'x'));
        Put32(h, kSuperBytes);
        s->indxAt = h.size();
        h.resize(h.size() + kSuperBytes, 0);
        close(l);
    };
    if (m_haveVideo)
        strl(&m_vs, true);
    if (m_haveAudio)
        strl(&m_as, false);
    size_t odml = list(Cc('o', 'd', 'm', 'l'));
    Put32(h, Cc('d', 'm', 'l', 'h'));
    Put32(h, 248);
    m_dmlhAt = h.size();
    h.resize(h.size() + 248, 0);
    close(odml);
    close(hdrl);
    // The movi list's header follows; its size is patched when the segment ends.
    Put32(h, Cc('L', 'I', 'S', 'T'));
    m_moviSizeAt = h.size();
    Put32(h, 0);
    Put32(h, Cc('m', 'o', 'v', 'i'));
    m_riffAt = 0;
    // The header is the first thing in the file, so positions in h are positions in the file as
    // well. m_moviAt points at 'LIST', 4 bytes before the size.
    m_moviAt = m_moviSizeAt - 4;
    m_segments = 1;
    return m_out.Write(h.data(), static_cast<uint32_t>(h.size()));
}

HRESULT CAviWriter::BeginSegment()
{
    std::vector<uint8_t> h;
    m_riffAt = m_out.Position();
    Put32(h, Cc('R', 'I', 'F', 'F'));
    Put32(h, 0);
    Put32(h, Cc('A', 'V', 'I', 'X'));
    m_moviAt = m_out.Position() + h.size();
    Put32(h, Cc('L', 'I', 'S', 'T'));
    Put32(h, 0);
    Put32(h, Cc('m', 'o', 'v', 'i'));
    ++m_segments;
    return m_out.Write(h.data(), static_cast<uint32_t>(h.size()));
}

// Ends the open segment: the standard index of each stream closes its movi list, the first
// segment adds the old-style index, and the sizes are set.
HRESULT CAviWriter::EndSegment()
{
    HRESULT hr = S_OK;
    for (tSTREAMOUT* s : {&m_vs, &m_as}) {
        if ((s == &m_vs && !m_haveVideo) || (s == &m_as && !m_haveAudio))
            continue;
        if (s->super.size() >= kSuperEntries)
            return NKFIO_E_TOOLARGE;
        std::vector<uint8_t> ix;
        Put32(ix, s->indexId);
        Put32(ix, static_cast<uint32_t>(24 + 8 * s->segment.size()));
        Put16(ix, 2);
        ix.push_back(0);
        ix.push_back(1);                       // an index of chunks
        Put32(ix, static_cast<uint32_t>(s->segment.size()));
        Put32(ix, s->chunkId);
        // The base for this index: entries hold 32-bit offsets from the segment's start, so they
        // stay small however far into the file the segment lies.
        Put64(ix, m_riffAt);
        Put32(ix, 0);
        for (const tINDEXENTRY& e : s->segment) {
            Put32(ix, static_cast<uint32_t>(e.offset - m_riffAt));
            Put32(ix, e.size | (e.key ? 0 : 0x80000000u));
        }
        // The position is taken before the index is written, and the size includes its 8-byte
        // chunk head. For a segment of 100 frames the video's duration is 100.
        s->super.push_back({m_out.Position(), static_cast<uint32_t>(ix.size()),
                            static_cast<uint32_t>(s->ticks - s->segmentTicks)});
        s->segmentTicks = s->ticks;
        s->segment.clear();
        hr = m_out.Write(ix.data(), static_cast<uint32_t>(ix.size()));
        if (FAILED(hr))
            return hr;
    }
    uint8_t size[4];
    // The indexes written above lie inside the movi list, so its size is set after them; idx1
    // comes after the list and counts only towards the RIFF size below. Both sizes leave out the 8
    // bytes of name and size.
    const uint32_t movi = static_cast<uint32_t>(m_out.Position() - m_moviAt - 8);
    memcpy(size, &movi, 4);
    hr = m_out.WriteAt(m_moviAt + 4, size, 4);
    if (SUCCEEDED(hr) && m_segments == 1) {
        std::vector<uint8_t> head;
        Put32(head, Cc('i', 'd', 'x', '1'));
        Put32(head, static_cast<uint32_t>(m_idx1.size()));
        hr = m_out.Write(head.data(), 8);
        if (SUCCEEDED(hr) && !m_idx1.empty())
            hr = m_out.Write(m_idx1.data(), static_cast<uint32_t>(m_idx1.size()));
        m_idx1.clear();
        m_idx1.shrink_to_fit();
        // Frames in the first segment alone, for the old-style count in avih; the total goes into
        // dmlh in Finish.
        m_firstFrames = static_cast<uint32_t>(m_vs.ticks);
    }
    if (FAILED(hr))
        return hr;
    const uint32_t riff = static_cast<uint32_t>(m_out.Position() - m_riffAt - 8);
    memcpy(size, &riff, 4);
    return m_out.WriteAt(m_riffAt + 4, size, 4);
}

HRESULT CAviWriter::Chunk(tSTREAMOUT* s, const void* data, uint32_t bytes, bool key, uint32_t ticks, bool borrowed)
{
    // padded is the chunk with its head and pad byte. In reserve, 64 stands for the heads of the
    // two stream indexes, 32 bytes each; every chunk adds 8 bytes to them, with two entries to
    // cover the one about to be written. In the first segment idx1 also needs its 8-byte head and
    // a 16-byte entry for this chunk, which fit in the 32.
    const uint64_t padded = 8 + bytes + (bytes & 1);
    // Room for this chunk and the indexes that will close the segment.
    const uint64_t reserve = 64 + 8 * (m_vs.segment.size() + m_as.segment.size() + 2) +
                             (m_segments == 1 ? m_idx1.size() + 32 : 0);
    // A segment without chunks is not closed here, so a chunk above the limit still gets written
    // and cannot cause a run of empty segments.
    if (m_out.Position() - m_riffAt + padded + reserve > AviSegment_Bytes() &&
        (!m_vs.segment.empty() || !m_as.segment.empty())) {
        HRESULT hr = EndSegment();
        if (SUCCEEDED(hr))
            hr = BeginSegment();
        if (FAILED(hr))
            return hr;
    }
    uint8_t head[8];
    memcpy(head, &s->chunkId, 4);
    memcpy(head + 4, &bytes, 4);
    // Taken after a possible change of segment, so the offsets below belong to the segment the
    // chunk really lies in.
    const uint64_t at = m_out.Position();
    HRESULT hr = m_out.Write(head, 8);
    if (SUCCEEDED(hr) && bytes)
        hr = borrowed ? m_out.WriteBorrowed(data, bytes) : m_out.Write(data, bytes);
    if (SUCCEEDED(hr) && (bytes & 1))
        hr = m_out.WriteZeros(1);
    if (FAILED(hr))
        return hr;
    s->segment.push_back({at + 8, bytes, key});
    s->ticks += ticks;
    if (bytes > s->largest)
        s->largest = bytes;
    if (m_segments == 1) {
        Put32(m_idx1, s->chunkId);
        Put32(m_idx1, key ? 0x10 : 0);
        // Counted from the 'movi' type, 8 bytes into the list: the first chunk follows it directly
        // and has offset 4.
        Put32(m_idx1, static_cast<uint32_t>(at - m_moviAt - 8));
        Put32(m_idx1, bytes);
    }
    return S_OK;
}

} // namespace

// Four pixels at a time, 16 bytes in and 12 out.
void Row32To24(const uint8_t* s, uint8_t* d, int32_t w)
{
    // colour masks off the fourth byte of each pixel; low then picks pixels 0 and 2 of the four.
    // Shifting the other two right by 8 bits closes the gap: pixel 1 moves from bytes 4-6 to bytes
    // 3-5.
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i low = _mm_set_epi32(0, -1, 0, -1);
    const __m128i first6 = _mm_set_epi32(0, 0, 0x0000FFFF, -1);
    const __m128i next6 = _mm_set_epi32(0, -1, static_cast<int32_t>(0xFFFF0000u), 0);
    int32_t x = 0;
    for (; x + 4 <= w; x += 4, s += 16, d += 12) {
        const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), colour);
        // Pixels 0 and 1 in bytes 0 to 5, pixels 2 and 3 in bytes 8 to 13, then 6 to 11.
        const __m128i pairs = _mm_or_si128(_mm_and_si128(v, low), _mm_srli_epi64(_mm_andnot_si128(low, v), 8));
        // Shifting by 2 bytes brings pixels 2 and 3 from bytes 8-13 to 6-11, next to the first
        // six, and leaves bytes 12-15 zero.
        const __m128i packed =
            _mm_or_si128(_mm_and_si128(pairs, first6), _mm_and_si128(_mm_srli_si128(pairs, 2), next6));
        if (x + 8 <= w) {
            // The four bytes past these twelve are the next pixels' and are written next.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), packed);
        } else {
            // Near the end of a row only 12 bytes are written, as 8 and 4: a 16-byte store could
            // touch the next row or run past the buffer.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d), packed);
            const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
            memcpy(d + 8, &last, 4);
        }
    }
    for (; x < w; ++x, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
}

namespace {

// One frame of the source into 24-bit rows, bottom-up, as the file (or the compressor) takes it.
// Uncompressed, it is written out while the next frame is made in the other buffer.
HRESULT CAviWriter::WriteFrame(int64_t index)
{
    std::vector<uint8_t>& frame = m_frames[m_nextFrame];
    // Uncompressed, this buffer was lent to m_out two frames ago and can be refilled only once it
    // is on the file.
    HRESULT hr = m_out.WaitWritten(frame.data());
    if (FAILED(hr))
        return hr;
    void* pixels = nullptr;
    const BITMAPINFOHEADER* format = nullptr;
    const void* timing = nullptr;
    int64_t got = 0;
    hr = m_video->GetFrame(index, &pixels, nullptr, &format, &timing, &got, 0, nullptr);
    if (FAILED(hr))
        return hr;
    // A frame the source does not deliver becomes a black one and is not left out, which keeps
    // picture and sound in step.
    if (hr != S_OK || !pixels || !format) {
        memset(frame.data(), 0, frame.size());
    } else {
        const int32_t w = m_in.biWidth, h = m_in.biHeight;
        const int32_t height = format->biHeight < 0 ? -format->biHeight : format->biHeight;
        const int32_t bits = format->biBitCount;
        if (format->biWidth != w || height != h || (bits != 32 && bits != 24) || format->biCompression != BI_RGB) {
            m_video->ReleaseFrame(pixels);
            return E_INVALIDARG;
        }
        // Rows are padded to a multiple of 4 bytes: 101 pixels at 24 bits take 303 bytes in a row
        // of 304.
        const uint32_t inRow = ((w * bits + 31) / 32) * 4, outRow = ((w * 24 + 31) / 32) * 4;
        const uint8_t* src = static_cast<const uint8_t*>(pixels);
        for (int32_t y = 0; y < h; ++y) {
            // A negative biHeight means the source's top row comes first, so its rows are read
            // from the last one back to give the bottom-up order; otherwise they are already in
            // it.
            const uint8_t* s = src + static_cast<size_t>(format->biHeight < 0 ? h - 1 - y : y) * inRow;
            uint8_t* d = frame.data() + static_cast<size_t>(y) * outRow;
            if (bits == 24)
                memcpy(d, s, static_cast<size_t>(w) * 3);
            else
                Row32To24(s, d, w);
        }
        m_video->ReleaseFrame(pixels);
    }
    if (!m_compressing) {
        // frame is a reference to the buffer just filled, so turning the index first does not
        // change what Chunk borrows.
        m_nextFrame ^= 1;
        return Chunk(&m_vs, frame.data(), static_cast<uint32_t>(frame.size()), true, 1, true);
    }
    BOOL key = FALSE;
    LONG size = 0;
    void* packed = ICSeqCompressFrame(&m_cv, 0, frame.data(), &key, &size);
    if (!packed || size < 0)
        return NKFIO_E_NOCODEC;
    // The result lies in the compressor's own buffer, which the next frame overwrites, so it is
    // not borrowed.
    return Chunk(&m_vs, packed, static_cast<uint32_t>(size), key != FALSE, 1);
}

HRESULT CAviWriter::Finish()
{
    // Closing the last segment first gives the super index its final entry, and m_firstFrames its
    // value when there was only one segment.
    HRESULT hr = EndSegment();
    if (FAILED(hr))
        return hr;
    auto patch = [&](size_t at, uint32_t v) { Set32(m_header, at, v); };
    patch(m_avihAt + 16, m_haveVideo ? m_firstFrames : 0);
    const uint32_t largest = (m_vs.largest > m_as.largest ? m_vs.largest : m_as.largest) + 8;
    patch(m_avihAt + 28, largest);
    for (tSTREAMOUT* s : {&m_vs, &m_as}) {
        if ((s == &m_vs && !m_haveVideo) || (s == &m_as && !m_haveAudio))
            continue;
        // Replaces the count Header stored; with a compressor for the audio that count was in
        // samples, and this one is in the compressor's blocks.
        patch(s->strhAt + 32, static_cast<uint32_t>(s->ticks));
        patch(s->strhAt + 36, s->largest);
        // The super index: its header and one entry per segment.
        std::vector<uint8_t> x;
        Put16(x, 4);
        x.push_back(0);
        x.push_back(0);                        // an index of indexes
        Put32(x, static_cast<uint32_t>(s->super.size()));
        Put32(x, s->chunkId);
        Put32(x, 0);
        Put32(x, 0);
        Put32(x, 0);
        for (const tSUPERENTRY& e : s->super) {
            Put64(x, e.offset);
            Put32(x, e.size);
            Put32(x, e.duration);
        }
        memcpy(m_header.data() + s->indxAt, x.data(), x.size());
    }
    patch(m_dmlhAt, static_cast<uint32_t>(m_vs.ticks));
    // The header up to the movi list; the RIFF and movi sizes were set as the segment ended.
    hr = m_out.WriteAt(12, m_header.data() + 12, static_cast<uint32_t>(m_header.size() - 24));
    if (FAILED(hr))
        return hr;
    return m_out.Commit();
}

HRESULT CAviWriter::Write(IRenderProgress* progress)
{
    if (!m_path[0] || (!m_audio && !m_video))
        return E_UNEXPECTED;
    m_haveVideo = m_video != nullptr;
    m_haveAudio = m_audio != nullptr;
    m_vs.chunkId = m_codec ? Cc('0', '0', 'd', 'c') : Cc('0', '0', 'd', 'b');
    m_vs.indexId = Cc('i', 'x', '0', '0');
    // The digits are the stream's number, and the audio is stream 1 only when a video stream comes
    // before it; alone it gets '00wb' and 'ix00'.
    const char n = m_haveVideo ? '1' : '0';
    m_as.chunkId = Cc('0', n, 'w', 'b');
    m_as.indexId = Cc('i', 'x', '0', n);
    HRESULT hr = S_OK;
    int64_t frames = 0, samples = 0;
    double rate = 0;
    uint32_t num = 25, den = 1;
    if (m_haveAudio) {
        hr = ReadAudioFormat(&m_wfx);
        if (SUCCEEDED(hr))
            hr = m_audio->GetSampleCount(&samples);
        if (FAILED(hr))
            return hr;
        if (samples < 0)
            samples = 0;
    }
    if (m_haveVideo) {
        uint8_t area[1064];
        uint32_t size = 0, size2 = 0;
        uint8_t timing[64];
        hr = m_video->GetFormat(area, sizeof(area), &size, timing, sizeof(timing), &size2);
        if (SUCCEEDED(hr))
            hr = m_video->GetFrameCount(&frames);
        if (SUCCEEDED(hr))
            hr = m_video->GetFrameRate(&rate);
        if (FAILED(hr))
            return hr;
        const BITMAPINFOHEADER* src = reinterpret_cast<const BITMAPINFOHEADER*>(area);
        const int32_t h = src->biHeight < 0 ? -src->biHeight : src->biHeight;
        // The 16384 limit keeps the size computed below inside 32 bits: 16384 x 16384 at 24 bits
        // is 805306368 bytes. The frame count must fit the header's 32-bit fields.
        if (src->biWidth <= 0 || h <= 0 || src->biWidth > 16384 || h > 16384 || frames < 0 || frames > 0x7FFFFFFF)
            return E_INVALIDARG;
        FrameRate_ToRational(rate, &num, &den);
        m_in = {};
        m_in.biSize = sizeof(m_in);
        m_in.biWidth = src->biWidth;
        m_in.biHeight = h;
        m_in.biPlanes = 1;
        m_in.biBitCount = 24;
        m_in.biCompression = BI_RGB;
        m_in.biSizeImage = static_cast<DWORD>(((m_in.biWidth * 24 + 31) / 32) * 4 * h);
        try {
            m_frames[0].assign(m_in.biSizeImage, 0);
            if (!m_codec)
                m_frames[1].assign(m_in.biSizeImage, 0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (m_codec) {
            // Started before m_out.Create, so a missing compressor is reported before any file is
            // made.
            hr = StartCompressor();
            if (FAILED(hr))
                return hr;
        } else {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&m_in);
            m_outFormat.assign(p, p + sizeof(m_in));
        }
    }
    if (progress)
        progress->Begin(m_haveVideo ? frames : samples);
    hr = m_out.Create(m_path);
    if (SUCCEEDED(hr))
        hr = Header(num, den, static_cast<uint32_t>(frames), static_cast<uint64_t>(samples));
    const uint32_t align = m_haveAudio ? m_wfx.Format.nBlockAlign : 1;
    const bool compressed = m_haveAudio && !m_audioCodec.empty();
    const WAVEFORMATEX* codec = compressed ? reinterpret_cast<const WAVEFORMATEX*>(m_audioCodec.data()) : nullptr;
    // Whole sample blocks only: with 6 bytes a block this is 65532.
    const uint32_t kEncodeBytes = 65536 / align * align;
    if (SUCCEEDED(hr) && compressed)
        hr = m_encoder.Open(m_wfx.Format, codec, kEncodeBytes);
    std::vector<uint8_t> audio, packed, piece;
    int64_t sampleAt = 0;
    // The compressor's output for this stretch, in pieces it takes, as one chunk of its blocks.
    auto encoded = [&](const uint8_t* pcm, size_t bytes, bool last) -> HRESULT {
        packed.clear();
        HRESULT r = S_OK;
        // The second condition lets a last call with no bytes run once, with n = 0, so the encoder
        // can flush. The break then ends the loop, which at == bytes would otherwise keep going.
        for (size_t at = 0; SUCCEEDED(r) && (at < bytes || (last && at == bytes));) {
            const uint32_t n = static_cast<uint32_t>(bytes - at < kEncodeBytes ? bytes - at : kEncodeBytes);
            const bool end = last && at + n == bytes;
            r = m_encoder.Encode(pcm + at, n, end, &piece);
            packed.insert(packed.end(), piece.begin(), piece.end());
            at += n;
            if (end)
                break;
        }
        // The compressor may keep everything back for now, and then no chunk is written. 4608
        // bytes in blocks of 1152 count as 4 ticks.
        if (SUCCEEDED(r) && !packed.empty())
            r = Chunk(&m_as, packed.data(), static_cast<uint32_t>(packed.size()), true,
                      static_cast<uint32_t>(packed.size() / (codec->nBlockAlign ? codec->nBlockAlign : 1)));
        return r;
    };
    // The audio is read ahead a second at a time (a megabyte at most): a read for every frame
    // would wait each time for the frame the file's thread is writing.
    const int64_t aheadSamples =
        std::max<int64_t>(1, std::min<int64_t>(m_haveAudio ? m_wfx.Format.nSamplesPerSec : 1, (1 << 20) / align));
    std::vector<uint8_t> ahead;
    int64_t aheadFirst = 0, aheadEnd = 0;
    auto audioUpTo = [&](int64_t end) -> HRESULT {
        if (end > samples)
            end = samples;
        if (end <= sampleAt)
            return S_OK;
        const int32_t count = static_cast<int32_t>(end - sampleAt);
        const uint8_t* pcm = nullptr;
        HRESULT r = S_OK;
        if (count > aheadSamples) {
            audio.resize(static_cast<size_t>(count) * align);
            r = ReadAudio(sampleAt, audio.data(), count, align);
            pcm = audio.data();
        } else {
            // A stretch outside the window refills it from sampleAt on. The window then holds the
            // stretch whole, as count is at most aheadSamples here and end at most samples.
            if (sampleAt < aheadFirst || end > aheadEnd) {
                aheadFirst = sampleAt;
                aheadEnd = std::min(samples, sampleAt + aheadSamples);
                ahead.resize(static_cast<size_t>(aheadEnd - aheadFirst) * align);
                r = ReadAudio(aheadFirst, ahead.data(), static_cast<int32_t>(aheadEnd - aheadFirst), align);
            }
            pcm = ahead.data() + static_cast<size_t>(sampleAt - aheadFirst) * align;
        }
        const size_t bytes = static_cast<size_t>(count) * align;
        if (SUCCEEDED(r))
            r = compressed ? encoded(pcm, bytes, false)
                           : Chunk(&m_as, pcm, static_cast<uint32_t>(bytes), true, static_cast<uint32_t>(count));
        sampleAt = end;
        return r;
    };
    if (m_haveVideo) {
        const uint64_t sr = m_haveAudio ? m_wfx.Format.nSamplesPerSec : 0;
        // The end of each frame's audio is computed from the start of the file, so rounding does
        // not add up. At 48000 Hz and 30000/1001, frame 0 ends at sample 1601 and frame 1 at 3203,
        // which gives them 1601 and 1602 samples.
        for (int64_t i = 0; SUCCEEDED(hr) && i < frames; ++i) {
            hr = WriteFrame(i);
            if (SUCCEEDED(hr) && m_haveAudio) {
                // The audio that plays during this frame; the last frame takes what is left.
                const int64_t end = i + 1 == frames ? samples
                                                    : static_cast<int64_t>((static_cast<uint64_t>(i + 1) * sr * den) / num);
                hr = audioUpTo(end);
            }
            if (SUCCEEDED(hr))
                hr = Report(progress, i + 1);
        }
        // Finds samples left only when there are no frames, since the last frame already took the
        // rest.
        if (SUCCEEDED(hr) && m_haveAudio)
            hr = audioUpTo(samples);
    } else {
        // Sound alone goes in tenths of a second, with a progress report after each step; the step
        // is at least one sample so that the loop moves on.
        const int64_t step = m_wfx.Format.nSamplesPerSec / 10 ? m_wfx.Format.nSamplesPerSec / 10 : 1;
        while (SUCCEEDED(hr) && sampleAt < samples) {
            hr = audioUpTo(sampleAt + step);
            if (SUCCEEDED(hr))
                hr = Report(progress, sampleAt);
        }
    }
    // What the audio compressor still holds.
    if (SUCCEEDED(hr) && compressed)
        hr = encoded(nullptr, 0, true);
    m_encoder.Close();
    if (SUCCEEDED(hr))
        hr = Finish();
    if (FAILED(hr))
        m_out.Abandon();
    EndCompressor();
    return hr;
}

} // namespace

HRESULT AviWriter_Create(uint32_t codec, int32_t quality, const WAVEFORMATEX* audioCodec, INkFileWriter** out)
{
    *out = new (std::nothrow) CAviWriter(codec, quality, audioCodec);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace fio
