// PCM through an installed audio compressor, block by block, for the writers.
#include "platform/fileio/fio_write.h"

#include <mmreg.h>
#include <msacm.h>

#include <string.h>

namespace fio {

struct CAcmEncoder::tSTATE {
    CAcmConversion acm;
    uint32_t carried = 0;  // source bytes the compressor left for the next block
    uint32_t capacity = 0; // source bytes one block may bring
};

CAcmEncoder::~CAcmEncoder()
{
    Close();
}

void CAcmEncoder::Close()
{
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
    if (!m_s->acm.Open(&source, codec)) {
        Close();
        return NKFIO_E_NEEDSINSTALL;
    }
    // A block and what the compressor kept of the one before (less than a block).
    m_s->capacity = blockBytes;
    const uint32_t inBytes = 2 * blockBytes;
    const uint32_t target = m_s->acm.TargetBytes(inBytes);
    if (!target || !m_s->acm.Prepare(inBytes, target + codec->nBlockAlign)) {
        Close();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CAcmEncoder::Encode(const uint8_t* pcm, uint32_t bytes, bool last, std::vector<uint8_t>* out)
{
    out->clear();
    if (!m_s || bytes > m_s->capacity)
        return E_UNEXPECTED;
    if (bytes)
        memcpy(m_s->acm.In() + m_s->carried, pcm, bytes);
    const uint32_t given = m_s->carried + bytes;
    uint32_t used = 0, made = 0;
    if (!m_s->acm.Convert(given, last ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN, &used, &made))
        return E_FAIL;
    out->assign(m_s->acm.Out(), m_s->acm.Out() + made);
    m_s->carried = given > used ? given - used : 0;
    if (m_s->carried > m_s->capacity)
        return E_FAIL;
    if (m_s->carried)
        memmove(m_s->acm.In(), m_s->acm.In() + used, m_s->carried);
    return S_OK;
}

} // namespace fio
