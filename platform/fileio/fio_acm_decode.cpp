// Compressed audio to 16-bit PCM through an installed audio codec, whole blocks at a time, for
// the readers. Only formats whose blocks each decode alone are taken, so that any block can be
// decoded where a read starts.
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

struct CAcmBlockDecoder::tSTATE {
    HACMSTREAM stream = nullptr;
    ACMSTREAMHEADER header = {};
    std::vector<uint8_t> in, out;
    bool prepared = false;
};

CAcmBlockDecoder::~CAcmBlockDecoder()
{
    Close();
}

void CAcmBlockDecoder::Close()
{
    if (!m_s)
        return;
    if (m_s->prepared) {
        m_s->header.cbSrcLength = static_cast<DWORD>(m_s->in.size());
        m_s->header.cbDstLength = static_cast<DWORD>(m_s->out.size());
        acmStreamUnprepareHeader(m_s->stream, &m_s->header, 0);
    }
    if (m_s->stream)
        acmStreamClose(m_s->stream, 0);
    delete m_s;
    m_s = nullptr;
}

HRESULT CAcmBlockDecoder::Open(const WAVEFORMATEX* format, uint32_t maxBlocks)
{
    Close();
    if (!format || !format->nChannels || !format->nSamplesPerSec || !format->nBlockAlign || !maxBlocks ||
        DependsOnEarlierBlocks(format->wFormatTag))
        return NKFIO_E_NOCODEC;
    m_output = Pcm16For(*format);
    m_s = new (std::nothrow) tSTATE;
    if (!m_s)
        return E_OUTOFMEMORY;
    if (acmStreamOpen(&m_s->stream, nullptr, const_cast<WAVEFORMATEX*>(format), &m_output, nullptr, 0, 0,
                      ACM_STREAMOPENF_NONREALTIME) != 0 || !m_s->stream) {
        m_s->stream = nullptr;
        Close();
        return NKFIO_E_NOCODEC;
    }
    // What one block decodes to: a whole number of frames, or the format is not one of blocks.
    DWORD bytes = 0;
    if (acmStreamSize(m_s->stream, format->nBlockAlign, &bytes, ACM_STREAMSIZEF_SOURCE) != 0 || !bytes ||
        bytes % m_output.nBlockAlign) {
        Close();
        return NKFIO_E_NOCODEC;
    }
    m_framesPerBlock = bytes / m_output.nBlockAlign;
    m_blockBytes = format->nBlockAlign;
    m_maxBlocks = maxBlocks;
    try {
        m_s->in.resize(static_cast<size_t>(maxBlocks) * m_blockBytes);
        m_s->out.resize(static_cast<size_t>(maxBlocks) * bytes);
    } catch (...) {
        Close();
        return E_OUTOFMEMORY;
    }
    ACMSTREAMHEADER& h = m_s->header;
    h.cbStruct = sizeof(h);
    h.pbSrc = m_s->in.data();
    h.cbSrcLength = static_cast<DWORD>(m_s->in.size());
    h.pbDst = m_s->out.data();
    h.cbDstLength = static_cast<DWORD>(m_s->out.size());
    if (acmStreamPrepareHeader(m_s->stream, &h, 0) != 0) {
        Close();
        return NKFIO_E_NOCODEC;
    }
    m_s->prepared = true;
    return S_OK;
}

HRESULT CAcmBlockDecoder::Decode(const uint8_t* blocks, uint32_t count, uint8_t* pcm)
{
    if (!m_s || !count || count > m_maxBlocks)
        return E_UNEXPECTED;
    const uint32_t inBytes = count * m_blockBytes;
    const uint32_t outBytes = count * m_framesPerBlock * m_output.nBlockAlign;
    memcpy(m_s->in.data(), blocks, inBytes);
    ACMSTREAMHEADER& h = m_s->header;
    h.cbSrcLength = inBytes;
    h.cbDstLength = static_cast<DWORD>(m_s->out.size());
    h.cbSrcLengthUsed = h.cbDstLengthUsed = 0;
    // Each call starts afresh: the blocks decode alone, whatever was decoded before.
    if (acmStreamConvert(m_s->stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START) != 0 ||
        h.cbDstLengthUsed != outBytes)
        return NKFIO_E_BADDATA;
    memcpy(pcm, m_s->out.data(), outBytes);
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
