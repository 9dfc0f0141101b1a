// Capture from a system wave-in device: a ring of buffers the device fills, collected in order.
#include "platform/engine/nk_wavein.h"

#include <string.h>

namespace nkengine {

namespace {

constexpr size_t kBuffers = 8;

} // namespace

HRESULT CWaveInCapture::Open(UINT device, const WAVEFORMATEX& format, int32_t blockFrames)
{
    Close();
    if (!format.nBlockAlign || blockFrames <= 0)
        return E_INVALIDARG;
    WAVEFORMATEX f = format;
    // The copy holds the bare structure, with no extra format bytes behind it, so it must not
    // announce any.
    f.cbSize = 0;
    // No callback is asked for: Collect finds filled buffers by polling their WHDR_DONE flag.
    MMRESULT mr = waveInOpen(&m_in, device, &f, 0, 0, CALLBACK_NULL);
    if (mr != MMSYSERR_NOERROR) {
        m_in = nullptr;
        return HRESULT_FROM_WIN32(ERROR_NOT_READY);
    }
    m_format = f;
    const size_t bytes = static_cast<size_t>(blockFrames) * f.nBlockAlign;
    // Both vectors get their full size before any header is queued, because the device keeps the
    // addresses of headers and data until Close.
    m_buffers.assign(kBuffers, std::vector<uint8_t>(bytes));
    m_headers.assign(kBuffers, WAVEHDR{});
    for (size_t i = 0; i < kBuffers; ++i) {
        WAVEHDR& h = m_headers[i];
        h.lpData = reinterpret_cast<LPSTR>(m_buffers[i].data());
        h.dwBufferLength = static_cast<DWORD>(bytes);
        if (waveInPrepareHeader(m_in, &h, sizeof(h)) != MMSYSERR_NOERROR ||
            waveInAddBuffer(m_in, &h, sizeof(h)) != MMSYSERR_NOERROR) {
            // Close copes with a half-built ring: it unprepares just the headers that carry
            // WHDR_PREPARED.
            Close();
            return E_FAIL;
        }
    }
    m_next = 0;
    m_fifo.clear();
    m_fifoStart = 0;
    if (waveInStart(m_in) != MMSYSERR_NOERROR) {
        Close();
        return E_FAIL;
    }
    return S_OK;
}

void CWaveInCapture::Collect()
{
    // The device fills the buffers in the order they were given: take the filled ones from the next.
    for (size_t k = 0; k < m_headers.size(); ++k) {
        WAVEHDR& h = m_headers[m_next];
        if (!(h.dwFlags & WHDR_DONE))
            break;
        // Consumed bytes are erased once they make up half the fifo, which keeps the cost of
        // moving the rest low compared with erasing on every read.
        if (m_fifoStart > 0 && m_fifoStart >= m_fifo.size() / 2) {
            m_fifo.erase(m_fifo.begin(), m_fifo.begin() + static_cast<std::ptrdiff_t>(m_fifoStart));
            m_fifoStart = 0;
        }
        // At most a second of capture waits; older bytes go (the engine fell behind).
        const size_t most = static_cast<size_t>(m_format.nAvgBytesPerSec);
        m_fifo.insert(m_fifo.end(), m_buffers[m_next].data(), m_buffers[m_next].data() + h.dwBytesRecorded);
        if (m_fifo.size() - m_fifoStart > most) {
            size_t drop = m_fifo.size() - m_fifoStart - most;
            // Rounded down to whole frames so the read position stays on a frame boundary: with
            // 4-byte frames, an excess of 10 bytes drops 8.
            drop -= drop % m_format.nBlockAlign;
            m_fifoStart += drop;
        }
        h.dwFlags &= ~WHDR_DONE;
        h.dwBytesRecorded = 0;
        waveInAddBuffer(m_in, &h, sizeof(h));
        m_next = (m_next + 1) % m_headers.size();
    }
}

void CWaveInCapture::Read(uint8_t* out, int32_t count)
{
    const size_t want = static_cast<size_t>(count) * m_format.nBlockAlign;
    size_t have = 0;
    if (m_in) {
        Collect();
        have = m_fifo.size() - m_fifoStart;
        // Hands out whole frames only: with 4-byte frames, 1502 bytes held and 1920 wanted, 1500
        // are copied and 420 filled with silence.
        if (have > want)
            have = want;
        have -= have % (m_format.nBlockAlign ? m_format.nBlockAlign : 1);
        if (have)
            memcpy(out, m_fifo.data() + m_fifoStart, have);
        m_fifoStart += have;
    }
    if (have < want) {
        // 8-bit PCM is unsigned with its midpoint at 0x80, while wider PCM is signed and silent at
        // zero. After Close the last format is still held, so Read goes on giving silence.
        memset(out + have, m_format.wBitsPerSample == 8 ? 0x80 : 0, want - have);
        // Counts short calls, not missing frames, and runs on across Close and Open.
        ++m_underruns;
    }
}

void CWaveInCapture::Close()
{
    if (!m_in)
        return;
    // The reset makes the device give back every queued buffer; before that, headers could not be
    // unprepared, and waveInClose fails while buffers are queued.
    waveInReset(m_in);
    for (WAVEHDR& h : m_headers)
        if (h.dwFlags & WHDR_PREPARED)
            waveInUnprepareHeader(m_in, &h, sizeof(h));
    waveInClose(m_in);
    m_in = nullptr;
    m_headers.clear();
    m_buffers.clear();
    m_fifo.clear();
    m_fifoStart = 0;
}

UINT WaveIn_DeviceCount()
{
    return waveInGetNumDevs();
}

bool WaveIn_Describe(UINT device, wchar_t* name, int32_t capacity, uint16_t* channels)
{
    WAVEINCAPSW caps = {};
    if (waveInGetDevCapsW(device, &caps, sizeof(caps)) != MMSYSERR_NOERROR)
        return false;
    if (name && capacity > 0) {
        wcsncpy(name, caps.szPname, static_cast<size_t>(capacity) - 1);
        // wcsncpy leaves a name that fills the space unterminated, so the last element is always
        // set to zero.
        name[capacity - 1] = 0;
    }
    if (channels)
        *channels = caps.wChannels ? caps.wChannels : 2;
    return true;
}

} // namespace nkengine
