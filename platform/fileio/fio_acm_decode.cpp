// The system's installed audio codecs as this layer uses them: one conversion with its buffers,
// and compressed audio decoded to 16-bit PCM whole blocks at a time for the readers. Formats of
// blocks are decoded only where each block decodes alone, so that any block can be decoded where a
// read starts; MPEG audio, whose frames lean on the frames before them, is decoded from a few
// frames earlier.
#include "platform/fileio/fio_internal.h"

#include <mmreg.h>
#include <msacm.h>

#include <string.h>

namespace fio {

namespace {

// Formats whose frames lean on the frames before them: a block cut out of them does not decode.
bool DependsOnEarlierBlocks(WORD tag)
{
    switch (tag) {
    case WAVE_FORMAT_MPEG:
    case WAVE_FORMAT_MPEGLAYER3:
    case 0x00FF:   // AAC
    case 0x1610:   // AAC (ADTS)
    case 0x0160:   // Windows Media Audio 1 to 4
    case 0x0161:
    case 0x0162:
    case 0x0163:
        return true;
    default:
        return false;
    }
}

inline uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The formats of the codecs every system has, checked as far as their own headers tell: a codec
// takes the rest on trust (an ADPCM table it reads past the format's end, a block of no samples).
bool KnownFormatHolds(const WAVEFORMATEX& f)
{
    const uint8_t* extra = reinterpret_cast<const uint8_t*>(&f) + sizeof(WAVEFORMATEX);
    switch (f.wFormatTag) {
    case WAVE_FORMAT_ADPCM: {
        if (f.wBitsPerSample != 4 || f.cbSize < 4 || f.nBlockAlign < 7u * f.nChannels)
            return false;
        const uint32_t coefficients = Le16(extra + 2);
        return coefficients >= 7 && f.cbSize >= 4 + 4 * coefficients && Le16(extra) >= 2;
    }
    case WAVE_FORMAT_IMA_ADPCM:
        return f.wBitsPerSample == 4 && f.cbSize >= 2 && f.nBlockAlign > 4u * f.nChannels && Le16(extra) >= 1;
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW:
        return f.wBitsPerSample == 8 && f.nBlockAlign == f.nChannels;
    default:
        return true;
    }
}

WAVEFORMATEX Pcm16For(const WAVEFORMATEX& f)
{
    WAVEFORMATEX pcm = {};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = f.nChannels;
    pcm.nSamplesPerSec = f.nSamplesPerSec;
    pcm.wBitsPerSample = 16;
    pcm.nBlockAlign = static_cast<WORD>(2 * f.nChannels);
    pcm.nAvgBytesPerSec = pcm.nBlockAlign * f.nSamplesPerSec;
    return pcm;
}

} // namespace

// ---- one conversion ----

bool CAcmConversion::Open(const WAVEFORMATEX* from, const WAVEFORMATEX* to)
{
    Close();
    HACMSTREAM stream = nullptr;
    if (acmStreamOpen(&stream, nullptr, const_cast<WAVEFORMATEX*>(from), const_cast<WAVEFORMATEX*>(to), nullptr, 0, 0,
                      ACM_STREAMOPENF_NONREALTIME) != 0 || !stream)
        return false;
    m_stream = stream;
    return true;
}

uint32_t CAcmConversion::TargetBytes(uint32_t sourceBytes)
{
    DWORD target = 0;
    if (!m_stream ||
        acmStreamSize(static_cast<HACMSTREAM>(m_stream), sourceBytes, &target, ACM_STREAMSIZEF_SOURCE) != 0)
        return 0;
    return target;
}

bool CAcmConversion::Prepare(uint32_t inBytes, uint32_t outBytes)
{
    if (!m_stream || m_prepared)
        return false;
    try {
        m_in.resize(inBytes);
        m_out.resize(outBytes);
        m_header.assign(sizeof(ACMSTREAMHEADER), 0);
    } catch (...) {
        return false;
    }
    ACMSTREAMHEADER* h = reinterpret_cast<ACMSTREAMHEADER*>(m_header.data());
    h->cbStruct = sizeof(*h);
    h->pbSrc = m_in.data();
    h->cbSrcLength = inBytes;
    h->pbDst = m_out.data();
    h->cbDstLength = outBytes;
    m_prepared = acmStreamPrepareHeader(static_cast<HACMSTREAM>(m_stream), h, 0) == 0;
    return m_prepared;
}

bool CAcmConversion::Convert(uint32_t inBytes, uint32_t flags, uint32_t* used, uint32_t* made)
{
    *used = *made = 0;
    if (!m_prepared || inBytes > m_in.size())
        return false;
    ACMSTREAMHEADER* h = reinterpret_cast<ACMSTREAMHEADER*>(m_header.data());
    h->cbSrcLength = inBytes;
    h->cbDstLength = static_cast<DWORD>(m_out.size());
    h->cbSrcLengthUsed = h->cbDstLengthUsed = 0;
    if (acmStreamConvert(static_cast<HACMSTREAM>(m_stream), h, flags) != 0)
        return false;
    *used = h->cbSrcLengthUsed;
    *made = h->cbDstLengthUsed;
    return true;
}

void CAcmConversion::Close()
{
    if (m_prepared) {
        // The lengths as prepared, as the codec expects them back.
        ACMSTREAMHEADER* h = reinterpret_cast<ACMSTREAMHEADER*>(m_header.data());
        h->cbSrcLength = static_cast<DWORD>(m_in.size());
        h->cbDstLength = static_cast<DWORD>(m_out.size());
        acmStreamUnprepareHeader(static_cast<HACMSTREAM>(m_stream), h, 0);
        m_prepared = false;
    }
    if (m_stream)
        acmStreamClose(static_cast<HACMSTREAM>(m_stream), 0);
    m_stream = nullptr;
}

// ---- blocks decoded ----

CAcmBlockDecoder::~CAcmBlockDecoder()
{
    Close();
}

void CAcmBlockDecoder::Close()
{
    m_acm.Close();
    m_framesPerBlock = 0;
}

HRESULT CAcmBlockDecoder::Open(const WAVEFORMATEX* format, uint32_t maxBlocks)
{
    Close();
    if (!format || !format->nChannels || !format->nSamplesPerSec || !format->nBlockAlign || !maxBlocks ||
        DependsOnEarlierBlocks(format->wFormatTag))
        return NKFIO_E_NOCODEC;
    if (!KnownFormatHolds(*format))
        return NKFIO_E_BADDATA;
    m_output = Pcm16For(*format);
    if (!m_acm.Open(format, &m_output))
        return NKFIO_E_NOCODEC;
    // What one block decodes to: a whole number of frames, or the format is not one of blocks.
    const uint32_t bytes = m_acm.TargetBytes(format->nBlockAlign);
    if (!bytes || bytes % m_output.nBlockAlign || !m_acm.Prepare(maxBlocks * format->nBlockAlign, maxBlocks * bytes)) {
        Close();
        return NKFIO_E_NOCODEC;
    }
    m_framesPerBlock = bytes / m_output.nBlockAlign;
    m_blockBytes = format->nBlockAlign;
    m_maxBlocks = maxBlocks;
    return S_OK;
}

HRESULT CAcmBlockDecoder::Decode(const uint8_t* blocks, uint32_t count, uint8_t* pcm)
{
    if (!m_framesPerBlock || !count || count > m_maxBlocks)
        return E_UNEXPECTED;
    const uint32_t outBytes = count * m_framesPerBlock * m_output.nBlockAlign;
    memcpy(m_acm.In(), blocks, count * m_blockBytes);
    // Each call starts afresh: the blocks decode alone, whatever was decoded before.
    uint32_t used = 0, made = 0;
    if (!m_acm.Convert(count * m_blockBytes, ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START, &used, &made) ||
        made != outBytes)
        return NKFIO_E_BADDATA;
    memcpy(pcm, m_acm.Out(), outBytes);
    return S_OK;
}

HRESULT CAcmBlockDecoder::OpenPackets(const WAVEFORMATEX* format, uint32_t framesPerPacket, uint32_t maxBytes,
                                      uint32_t maxPackets)
{
    Close();
    if (!format || !format->nChannels || !format->nSamplesPerSec || !framesPerPacket || !maxBytes || !maxPackets ||
        !MpegAudio_Is(format->wFormatTag))
        return NKFIO_E_NOCODEC;
    m_output = Pcm16For(*format);
    if (!m_acm.Open(format, &m_output))
        return NKFIO_E_NOCODEC;
    if (!m_acm.Prepare(maxBytes, maxPackets * framesPerPacket * m_output.nBlockAlign)) {
        Close();
        return NKFIO_E_NOCODEC;
    }
    m_framesPerBlock = framesPerPacket;
    m_blockBytes = 0;
    m_maxBlocks = maxPackets;
    return S_OK;
}

HRESULT CAcmBlockDecoder::DecodePackets(const uint8_t* bytes, uint32_t size, uint32_t count, uint8_t* pcm)
{
    if (!m_framesPerBlock || m_blockBytes || !count || count > m_maxBlocks || size > m_acm.InCapacity())
        return E_UNEXPECTED;
    const uint32_t outBytes = count * m_framesPerBlock * m_output.nBlockAlign;
    memcpy(m_acm.In(), bytes, size);
    uint32_t used = 0, made = 0;
    if (!m_acm.Convert(size, ACM_STREAMCONVERTF_START, &used, &made) || made < outBytes)
        return NKFIO_E_BADDATA;
    memcpy(pcm, m_acm.Out(), outBytes);
    return S_OK;
}

HRESULT AcmBlockDecoder_Query(const WAVEFORMATEX* format, uint32_t* framesPerBlock)
{
    CAcmBlockDecoder d;
    HRESULT hr = d.Open(format, 1);
    *framesPerBlock = SUCCEEDED(hr) ? d.FramesPerBlock() : 0;
    return hr;
}

HRESULT PcmOut_ChooseDecoded(const WAVEFORMATEX& stored, const WAVEFORMATEX* request, tPCMOUT* out)
{
    return PcmOut_Choose(Pcm16For(stored), request, out);
}

std::vector<uint8_t> CodecFormat_FromStored(const uint8_t* stored, uint32_t size)
{
    uint32_t bytes = size < sizeof(WAVEFORMATEX) ? size : static_cast<uint32_t>(sizeof(WAVEFORMATEX));
    if (size >= sizeof(WAVEFORMATEX)) {
        const uint32_t extra = static_cast<uint32_t>(stored[16]) | (static_cast<uint32_t>(stored[17]) << 8);
        bytes += extra < size - bytes ? extra : size - bytes;
    }
    std::vector<uint8_t> format(sizeof(WAVEFORMATEX) > bytes ? sizeof(WAVEFORMATEX) : bytes, 0);
    memcpy(format.data(), stored, bytes);
    reinterpret_cast<WAVEFORMATEX*>(format.data())->cbSize = static_cast<WORD>(format.size() - sizeof(WAVEFORMATEX));
    return format;
}

// ---- MPEG audio frames ----

namespace {

// What a frame header says: the frame's bytes and sample frames, and what stays the same from
// frame to frame of a stream (version, layer, rate).
struct tMPAHEADER {
    uint32_t bytes;
    uint32_t samples;
    uint32_t rate;
    uint32_t channels;
    uint32_t layer;
    uint32_t kind;
};

bool MpaHeader_Parse(const uint8_t* h, tMPAHEADER* out)
{
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return false;
    const uint32_t version = (h[1] >> 3) & 3;       // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const uint32_t layer = 4 - ((h[1] >> 1) & 3);   // 4: reserved
    const uint32_t bitrateIndex = h[2] >> 4;
    const uint32_t rateIndex = (h[2] >> 2) & 3;
    // A free bit rate gives no frame size; no codec here reads it.
    if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    static const uint32_t kRates[3] = {44100, 48000, 32000};
    static const uint16_t kKbps[5][14] = {
        {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},   // MPEG-1 layer I
        {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},      // MPEG-1 layer II
        {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},       // MPEG-1 layer III
        {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},      // MPEG-2 layer I
        {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};          // MPEG-2 layers II, III
    const bool one = version == 3;
    const uint32_t rate = kRates[rateIndex] >> (one ? 0 : version == 2 ? 1 : 2);
    const uint32_t bitrate = 1000u * kKbps[one ? layer - 1 : (layer == 1 ? 3 : 4)][bitrateIndex - 1];
    const uint32_t pad = (h[2] >> 1) & 1;
    if (layer == 1) {
        out->bytes = (12 * bitrate / rate + pad) * 4;
        out->samples = 384;
    } else if (layer == 2 || one) {
        out->bytes = 144 * bitrate / rate + pad;
        out->samples = 1152;
    } else {
        out->bytes = 72 * bitrate / rate + pad;
        out->samples = 576;
    }
    out->rate = rate;
    out->channels = (h[3] >> 6) == 3 ? 1 : 2;
    out->layer = layer;
    out->kind = (h[1] & 0x1E) | (rateIndex << 8) | (out->channels << 12);
    return true;
}

// The data read through a window, so that a walk byte by byte costs no read a byte.
class CDataWindow {
public:
    CDataWindow(PFNFIOREADDATA read, void* context, uint64_t bytes) : m_read(read), m_context(context), m_bytes(bytes) {}
    // n bytes at pos of the data, or null past its end or when the file cannot be read.
    const uint8_t* Get(uint64_t pos, uint32_t n)
    {
        if (pos + n > m_bytes)
            return nullptr;
        if (pos < m_at || pos + n > m_at + m_have) {
            const uint64_t left = m_bytes - pos;
            const uint32_t want = left < kWindow ? static_cast<uint32_t>(left) : kWindow;
            m_buffer.resize(kWindow);
            m_have = 0;
            if (FAILED(m_read(m_context, pos, want, m_buffer.data())))
                return nullptr;
            m_at = pos;
            m_have = want;
        }
        return m_buffer.data() + (pos - m_at);
    }

private:
    static const uint32_t kWindow = 64 * 1024;
    PFNFIOREADDATA m_read;
    void* m_context;
    uint64_t m_bytes;
    std::vector<uint8_t> m_buffer;
    uint64_t m_at = 0;
    uint32_t m_have = 0;
};

} // namespace

bool MpegAudio_Is(WORD tag)
{
    return tag == WAVE_FORMAT_MPEG || tag == WAVE_FORMAT_MPEGLAYER3;
}

HRESULT MpegAudio_Index(PFNFIOREADDATA read, void* context, uint64_t bytes, const WAVEFORMATEX& format,
                        tMPEGAUDIOINDEX* index)
{
    index->starts.clear();
    index->sizes.clear();
    index->framesPerPacket = 0;
    index->layer = 0;
    index->maxBytes = 0;
    CDataWindow data(read, context, bytes);
    tMPAHEADER first = {};
    bool synced = false;
    uint64_t pos = 0, end = 0;
    try {
        while (pos + 4 <= bytes) {
            tMPAHEADER h = {};
            const uint8_t* p = data.Get(pos, 4);
            bool ok = p && MpaHeader_Parse(p, &h) && pos + h.bytes <= bytes &&
                      (first.kind ? h.kind == first.kind
                                  : h.rate == format.nSamplesPerSec && h.channels == format.nChannels);
            // Out of step (at the start, after junk) a header counts only when the next follows it.
            if (ok && !synced && pos + h.bytes + 4 <= bytes) {
                tMPAHEADER next = {};
                const uint8_t* q = data.Get(pos + h.bytes, 4);
                ok = q && MpaHeader_Parse(q, &next) && next.kind == h.kind;
            }
            if (!ok) {
                synced = false;
                ++pos;
                continue;
            }
            if (!first.kind)
                first = h;
            index->starts.push_back(pos);
            index->sizes.push_back(static_cast<uint16_t>(h.bytes));
            if (h.bytes > index->maxBytes)
                index->maxBytes = h.bytes;
            pos += h.bytes;
            end = pos;
            synced = true;
        }
        if (index->starts.empty())
            return NKFIO_E_BADDATA;
        index->starts.push_back(end);
    } catch (...) {
        index->starts.clear();
        index->sizes.clear();
        return E_OUTOFMEMORY;
    }
    index->framesPerPacket = first.samples;
    index->layer = first.layer;
    return S_OK;
}

HRESULT MpegAudio_QueryCodec(const std::vector<uint8_t>& stored, tMPEGAUDIOINDEX* index)
{
    index->codec = stored;
    const WAVEFORMATEX* f = reinterpret_cast<const WAVEFORMATEX*>(stored.data());
    // MPEGLAYER3WAVEFORMAT: wID (MPEG), the padding flags, the block size, one frame a block, no delay.
    const uint32_t kLayer3Extra = 12;
    if (stored.size() >= sizeof(WAVEFORMATEX) && f->wFormatTag == WAVE_FORMAT_MPEGLAYER3 &&
        (f->cbSize < kLayer3Extra || Le16(stored.data() + sizeof(WAVEFORMATEX)) != 1)) {
        std::vector<uint8_t>& c = index->codec;
        c.assign(stored.begin(), stored.begin() + sizeof(WAVEFORMATEX));
        const uint16_t fields[6] = {1, 0, 0, static_cast<uint16_t>(index->maxBytes), 1, 0};
        for (uint16_t v : fields) {
            c.push_back(static_cast<uint8_t>(v));
            c.push_back(static_cast<uint8_t>(v >> 8));
        }
        reinterpret_cast<WAVEFORMATEX*>(c.data())->cbSize = static_cast<WORD>(kLayer3Extra);
    }
    CAcmBlockDecoder d;
    return d.OpenPackets(reinterpret_cast<const WAVEFORMATEX*>(index->codec.data()), index->framesPerPacket,
                         index->maxBytes + 4, 1);
}

// ---- a stream of blocks ----

namespace {

// Blocks for about this many frames are decoded at a time, in at most this many bytes.
const uint32_t kDecodeFrames = 16384;
const uint32_t kMaxDecodeBytes = 1024 * 1024;
// MPEG frames for about this many: each batch decodes frames before it again.
const uint32_t kDecodePacketFrames = 65536;
// Frames decoded ahead of the first wanted at most, and the Layer III data they must hold: its
// frames take up to 511 bytes of their data from the frames before them.
const int64_t kMaxPreroll = 64;
const uint64_t kReservoirBytes = 512;
// A Layer III frame's header and side information at most, before its data.
const uint32_t kLayer3Overhead = 38;

} // namespace

HRESULT CAcmBlockReader::Open(const WAVEFORMATEX* codec, uint32_t framesPerBlock, int64_t blocks)
{
    m_packets = nullptr;
    if (!codec || !framesPerBlock || !codec->nBlockAlign)
        return NKFIO_E_NOCODEC;
    const uint32_t block = codec->nBlockAlign;
    uint32_t batch = kDecodeFrames / framesPerBlock;
    if (batch < 1)
        batch = 1;
    if (static_cast<uint64_t>(batch) * block > kMaxDecodeBytes)
        batch = kMaxDecodeBytes / block > 0 ? kMaxDecodeBytes / block : 1;
    HRESULT hr = m_decoder.Open(codec, batch);
    if (FAILED(hr))
        return hr;
    if (m_decoder.FramesPerBlock() != framesPerBlock)
        return NKFIO_E_NOCODEC;
    m_framesPerBlock = framesPerBlock;
    m_blockBytes = block;
    m_blocks = blocks;
    m_batchBlocks = batch;
    m_pcmBlock = -1;
    return S_OK;
}

HRESULT CAcmBlockReader::OpenPackets(const tMPEGAUDIOINDEX* index)
{
    m_packets = nullptr;
    if (!index || index->starts.size() < 2 || !index->framesPerPacket || index->codec.size() < sizeof(WAVEFORMATEX))
        return NKFIO_E_NOCODEC;
    const WAVEFORMATEX* codec = reinterpret_cast<const WAVEFORMATEX*>(index->codec.data());
    uint32_t batch = kDecodePacketFrames / index->framesPerPacket;
    if (batch < 1)
        batch = 1;
    // With the frames decoded ahead and the next frame's header.
    const uint32_t most = batch + static_cast<uint32_t>(kMaxPreroll) + 2;
    HRESULT hr = m_decoder.OpenPackets(codec, index->framesPerPacket, most * index->maxBytes + 4, most);
    if (FAILED(hr))
        return hr;
    m_packets = index;
    m_framesPerBlock = index->framesPerPacket;
    m_blockBytes = 0;
    m_blocks = static_cast<int64_t>(index->starts.size()) - 1;
    m_batchBlocks = batch;
    m_pcmBlock = -1;
    return S_OK;
}

int64_t CAcmBlockReader::FirstDecoded(int64_t b) const
{
    // Every layer's synthesis filter bank carries over from the frame before (over two frames
    // of Layer I), so at least two frames are decoded ahead.
    if (b <= 2)
        return 0;
    int64_t j = b - 2;
    if (m_packets->layer != 3)
        return j;
    // Layer III: the frame ahead of b must find all its data, and its transform the granule before.
    uint64_t held = 0;
    for (;;) {
        const uint32_t size = m_packets->sizes[static_cast<size_t>(j)];
        held += size > kLayer3Overhead ? size - kLayer3Overhead : 0;
        if (j == 0 || held >= kReservoirBytes || b - j >= kMaxPreroll)
            return j;
        --j;
    }
}

uint32_t CAcmBlockReader::SizeOf(int64_t first, int64_t end) const
{
    uint32_t bytes = 0;
    for (int64_t i = first; i < end; ++i)
        bytes += m_packets->sizes[static_cast<size_t>(i)];
    return bytes;
}

HRESULT CAcmBlockReader::Fill(int64_t b, PFNREADBYTES read, void* context)
{
    const uint32_t decodedAlign = m_decoder.Output().nBlockAlign;
    const int64_t left = Blocks() - b;
    uint32_t count = left < m_batchBlocks ? static_cast<uint32_t>(left) : m_batchBlocks;
    const int64_t from = m_packets ? FirstDecoded(b) : b;
    const uint32_t lead = static_cast<uint32_t>(b - from);
    try {
        const size_t bytes = m_packets ? static_cast<size_t>(lead + count) * m_packets->maxBytes + 4
                                       : static_cast<size_t>(count) * m_blockBytes;
        if (m_bytes.size() < bytes)
            m_bytes.resize(bytes);
        const size_t pcm = static_cast<size_t>(lead + count) * m_framesPerBlock * decodedAlign;
        if (m_pcm.size() < pcm)
            m_pcm.resize(pcm);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    m_pcmBlock = -1;
    HRESULT hr = S_OK;
    for (;;) {
        if (m_packets) {
            const std::vector<uint64_t>& s = m_packets->starts;
            const uint64_t start = s[static_cast<size_t>(from)];
            const uint32_t size = SizeOf(from, b + count);
            // Junk between frames is left out, frame by frame: the codec would lose its place at it.
            if (s[static_cast<size_t>(b + count)] - start == size) {
                hr = read(context, start, size, m_bytes.data());
            } else {
                uint32_t at = 0;
                for (int64_t i = from; i < b + count && SUCCEEDED(hr); ++i) {
                    const uint32_t bytes = m_packets->sizes[static_cast<size_t>(i)];
                    hr = read(context, s[static_cast<size_t>(i)], bytes, m_bytes.data() + at);
                    at += bytes;
                }
            }
            // The codec holds a frame back until it sees the next one's header: the next frame's
            // header follows the last, or the first's again at the end of the data.
            if (SUCCEEDED(hr) && b + count < Blocks())
                hr = read(context, s[static_cast<size_t>(b + count)], 4, m_bytes.data() + size);
            else if (SUCCEEDED(hr))
                memcpy(m_bytes.data() + size, m_bytes.data(), 4);
            if (SUCCEEDED(hr))
                hr = m_decoder.DecodePackets(m_bytes.data(), size + 4, lead + count, m_pcm.data());
        } else {
            hr = read(context, static_cast<uint64_t>(b) * m_blockBytes, count * m_blockBytes, m_bytes.data());
            if (SUCCEEDED(hr))
                hr = m_decoder.Decode(m_bytes.data(), count, m_pcm.data());
        }
        // A damaged block spoils only itself: the one wanted is decoded alone.
        if (hr != NKFIO_E_BADDATA || count == 1)
            break;
        count = 1;
    }
    if (FAILED(hr))
        return hr;
    m_pcmBlock = b;
    m_pcmBlocks = count;
    m_pcmLead = lead;
    return S_OK;
}

HRESULT CAcmBlockReader::Read(int64_t first, int32_t n, const tPCMOUT& out, uint8_t* dst, PFNREADBYTES read,
                              void* context)
{
    if (!m_framesPerBlock)
        return E_UNEXPECTED;
    const uint32_t decodedAlign = m_decoder.Output().nBlockAlign;
    int64_t pos = first;
    int32_t done = 0;
    while (done < n) {
        const int64_t b = pos / m_framesPerBlock;
        if (b >= Blocks())
            return NKFIO_E_BADDATA;
        if (m_pcmBlock < 0 || b < m_pcmBlock || b >= m_pcmBlock + m_pcmBlocks) {
            const HRESULT hr = Fill(b, read, context);
            if (FAILED(hr))
                return hr;
        }
        const int64_t within = pos - m_pcmBlock * m_framesPerBlock;
        const int64_t avail = static_cast<int64_t>(m_pcmBlocks) * m_framesPerBlock - within;
        const int32_t take = avail < n - done ? static_cast<int32_t>(avail) : n - done;
        const uint8_t* src =
            m_pcm.data() + (static_cast<size_t>(m_pcmLead) * m_framesPerBlock + static_cast<size_t>(within)) * decodedAlign;
        if (out.asStored)
            memcpy(dst, src, static_cast<size_t>(take) * decodedAlign);
        else
            PcmOut_Convert(m_decoder.Output(), out, src, static_cast<uint32_t>(take), dst);
        dst += static_cast<size_t>(take) * out.wfx.nBlockAlign;
        pos += take;
        done += take;
    }
    return S_OK;
}

} // namespace fio
