// The system's installed audio codecs as this layer uses them: one conversion with its buffers,
// and compressed audio decoded to 16-bit PCM whole blocks at a time for the readers. Only formats
// whose blocks each decode alone are decoded, so that any block can be decoded where a read starts.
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

HRESULT AcmBlockDecoder_Query(const WAVEFORMATEX* format, uint32_t* framesPerBlock)
{
    CAcmBlockDecoder d;
    HRESULT hr = d.Open(format, 1);
    *framesPerBlock = SUCCEEDED(hr) ? d.FramesPerBlock() : 0;
    return hr;
}

} // namespace fio
