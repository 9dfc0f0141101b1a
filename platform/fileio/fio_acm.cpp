// PCM through an installed audio compressor, block by block, for the writers.
#include "platform/fileio/fio_write.h"

#include <mmreg.h>
#include <msacm.h>

#include <string.h>

namespace fio {

struct CAcmEncoder::tSTATE {
    HACMSTREAM stream = nullptr;
    ACMSTREAMHEADER header = {};
    std::vector<uint8_t> in, out;
    DWORD carried = 0;     // source bytes the compressor left for the next block
    uint32_t capacity = 0; // source bytes one block may bring
    bool prepared = false;
};

CAcmEncoder::~CAcmEncoder()
{
    Close();
}

void CAcmEncoder::Close()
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

HRESULT CAcmEncoder::Open(const WAVEFORMATEX& pcm, const WAVEFORMATEX* codec, uint32_t blockBytes)
{
    Close();
    if (!codec || pcm.wFormatTag != WAVE_FORMAT_PCM || pcm.nChannels != codec->nChannels ||
        pcm.nSamplesPerSec != codec->nSamplesPerSec || !blockBytes)
        return E_INVALIDARG;
    m_s = new (std::nothrow) tSTATE;
    if (!m_s)
        return E_OUTOFMEMORY;
    WAVEFORMATEX source = pcm;
    source.cbSize = 0;
    if (acmStreamOpen(&m_s->stream, nullptr, &source, const_cast<WAVEFORMATEX*>(codec), nullptr, 0, 0,
                      ACM_STREAMOPENF_NONREALTIME) != 0 || !m_s->stream) {
        m_s->stream = nullptr;
        Close();
        return NKFIO_E_NEEDSINSTALL;
    }
    // A block and what the compressor kept of the one before (less than a block).
    m_s->capacity = blockBytes;
    m_s->in.resize(2 * static_cast<size_t>(blockBytes));
    DWORD target = 0;
    if (acmStreamSize(m_s->stream, static_cast<DWORD>(m_s->in.size()), &target, ACM_STREAMSIZEF_SOURCE) != 0 || !target) {
        Close();
        return E_FAIL;
    }
    m_s->out.resize(target + codec->nBlockAlign);
    ACMSTREAMHEADER& h = m_s->header;
    h.cbStruct = sizeof(h);
    h.pbSrc = m_s->in.data();
    h.cbSrcLength = static_cast<DWORD>(m_s->in.size());
    h.pbDst = m_s->out.data();
    h.cbDstLength = static_cast<DWORD>(m_s->out.size());
    if (acmStreamPrepareHeader(m_s->stream, &h, 0) != 0) {
        Close();
        return E_FAIL;
    }
    m_s->prepared = true;
    return S_OK;
}

HRESULT CAcmEncoder::Encode(const uint8_t* pcm, uint32_t bytes, bool last, std::vector<uint8_t>* out)
{
    out->clear();
    if (!m_s || bytes > m_s->capacity)
        return E_UNEXPECTED;
    if (bytes)
        memcpy(m_s->in.data() + m_s->carried, pcm, bytes);
    ACMSTREAMHEADER& h = m_s->header;
    h.cbSrcLength = m_s->carried + bytes;
    h.cbDstLength = static_cast<DWORD>(m_s->out.size());
    h.cbSrcLengthUsed = h.cbDstLengthUsed = 0;
    if (acmStreamConvert(m_s->stream, &h, last ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN) != 0)
        return E_FAIL;
    out->assign(m_s->out.begin(), m_s->out.begin() + h.cbDstLengthUsed);
    m_s->carried = h.cbSrcLength > h.cbSrcLengthUsed ? h.cbSrcLength - h.cbSrcLengthUsed : 0;
    if (m_s->carried > m_s->capacity)
        return E_FAIL;
    if (m_s->carried)
        memmove(m_s->in.data(), m_s->in.data() + h.cbSrcLengthUsed, m_s->carried);
    return S_OK;
}

} // namespace fio
