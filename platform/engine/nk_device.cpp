#include "platform/engine/nk_device.h"

#include <math.h>
#include <mmsystem.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "nkaudio.h"
#include "nkengine.h"

namespace nkengine {

namespace {

double Seconds()
{
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Keeps time as a card would: blocks are taken no faster than they play, with two blocks of lead.
class CNullDevice final : public CAudioDevice {
public:
    HRESULT Open(uint32_t rate, uint16_t channels, int32_t blockFrames) override
    {
        if (!rate || !channels || blockFrames <= 0)
            return E_INVALIDARG;
        m_rate = rate;
        m_lead = 2 * blockFrames;
        return S_OK;
    }
    HRESULT Start() override
    {
        m_written = 0;
        m_started = false;
        return S_OK;
    }
    HRESULT Write(const float*, int32_t count) override
    {
        if (!m_started) {
            m_start = Seconds();
            m_started = true;
        }
        // Wait until the device would have room: what was written minus the lead has played.
        for (;;) {
            double due = m_start + static_cast<double>(m_written - m_lead) / m_rate;
            double left = due - Seconds();
            if (left <= 0)
                break;
            DWORD ms = static_cast<DWORD>(left * 1000.0);
            Sleep(ms > 1 ? ms - 1 : (left > 0.0005 ? 1 : 0));
        }
        m_written += count;
        return S_OK;
    }
    void Stop() override { m_started = false; }
    void Close() override {}
    int64_t Played() override
    {
        if (!m_started)
            return 0;
        int64_t byClock = static_cast<int64_t>((Seconds() - m_start) * m_rate);
        return byClock < m_written ? byClock : m_written;
    }
    int32_t Kind() const override { return NKDEVICE_NULL; }

private:
    uint32_t m_rate = 44100;
    int64_t m_lead = 0;
    int64_t m_written = 0;
    double m_start = 0;
    bool m_started = false;
};

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A RIFF WAVE file of 32-bit float or 16/24-bit PCM frames, written in large chunks; the sizes are
// written when it closes.
class CFileDevice final : public CAudioDevice {
public:
    CFileDevice(const wchar_t* path, uint16_t bits) : m_path(path ? path : L""), m_bits(bits) {}
    ~CFileDevice() override { Close(); }
    HRESULT Open(uint32_t rate, uint16_t channels, int32_t blockFrames) override
    {
        if (!rate || !channels || m_path.empty() || (m_bits != 16 && m_bits != 24 && m_bits != 32))
            return E_INVALIDARG;
        m_rate = rate;
        m_channels = channels;
        m_copy = m_bits == 32 ? nullptr
                              : NkAudio_GetCopyFunction2(m_bits == 16 ? NKSAMPLE_I16 : NKSAMPLE_I24, NKSAMPLE_F32);
        m_file = CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE) {
            m_file = nullptr;
            return HRESULT_FROM_WIN32(GetLastError());
        }
        m_bytes = 0;
        m_pending.clear();
        m_pending.reserve(kChunk + static_cast<size_t>(blockFrames > 0 ? blockFrames : 0) * channels * 4);
        return WriteHeader();
    }
    HRESULT Start() override { return m_file ? S_OK : E_UNEXPECTED; }
    HRESULT Write(const float* frames, int32_t count) override
    {
        if (!m_file)
            return E_UNEXPECTED;
        const size_t samples = static_cast<size_t>(count) * m_channels;
        const size_t at = m_pending.size();
        m_pending.resize(at + samples * (m_bits / 8));
        if (m_copy)
            m_copy(m_pending.data() + at, frames, static_cast<int32_t>(samples), 1.0f);
        else
            memcpy(m_pending.data() + at, frames, samples * 4);
        return m_pending.size() >= kChunk ? Flush() : S_OK;
    }
    void Stop() override {}
    void Close() override
    {
        if (!m_file)
            return;
        Flush();
        WriteHeader();
        CloseHandle(m_file);
        m_file = nullptr;
    }
    int64_t Played() override
    {
        return static_cast<int64_t>((m_bytes + m_pending.size()) / (static_cast<uint64_t>(m_bits / 8) * m_channels));
    }
    int32_t Kind() const override { return NKDEVICE_FILE; }

private:
    static constexpr size_t kChunk = 1u << 20;

    HRESULT Flush()
    {
        if (m_pending.empty())
            return S_OK;
        const DWORD n = static_cast<DWORD>(m_pending.size());
        DWORD w = 0;
        const BOOL ok = WriteFile(m_file, m_pending.data(), n, &w, nullptr);
        m_bytes += w;
        m_pending.clear();
        if (!ok || w != n)
            return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
        return S_OK;
    }
    HRESULT WriteHeader()
    {
        uint8_t h[44];
        const uint16_t align = static_cast<uint16_t>(m_channels * (m_bits / 8));
        memcpy(h, "RIFF", 4);
        uint64_t data = m_bytes > 0xFFFFFFF0ull - 36 ? 0xFFFFFFF0ull - 36 : m_bytes;
        Put32(h + 4, static_cast<uint32_t>(36 + data));
        memcpy(h + 8, "WAVEfmt ", 8);
        Put32(h + 16, 16);
        Put16(h + 20, m_bits == 32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM);
        Put16(h + 22, m_channels);
        Put32(h + 24, m_rate);
        Put32(h + 28, m_rate * align);
        Put16(h + 32, align);
        Put16(h + 34, m_bits);
        memcpy(h + 36, "data", 4);
        Put32(h + 40, static_cast<uint32_t>(data));
        LARGE_INTEGER zero = {}, back;
        LARGE_INTEGER end;
        SetFilePointerEx(m_file, zero, &end, FILE_CURRENT);
        SetFilePointerEx(m_file, zero, nullptr, FILE_BEGIN);
        DWORD w = 0;
        BOOL ok = WriteFile(m_file, h, sizeof(h), &w, nullptr);
        back.QuadPart = end.QuadPart > 44 ? end.QuadPart : 44;
        SetFilePointerEx(m_file, back, nullptr, FILE_BEGIN);
        return ok && w == sizeof(h) ? S_OK : E_FAIL;
    }

    std::wstring m_path;
    const uint16_t m_bits;
    PFNNKAUDIOCOPY m_copy = nullptr;
    HANDLE m_file = nullptr;
    uint32_t m_rate = 0;
    uint16_t m_channels = 0;
    uint64_t m_bytes = 0;
    std::vector<uint8_t> m_pending;
};

// The system's default waveOut device, fed 16-bit PCM from a ring of headers.
class CWaveOutDevice final : public CAudioDevice {
public:
    ~CWaveOutDevice() override { Close(); }
    HRESULT Open(uint32_t rate, uint16_t channels, int32_t blockFrames) override
    {
        WAVEFORMATEX f = {};
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.nChannels = channels;
        f.nSamplesPerSec = rate;
        f.wBitsPerSample = 16;
        f.nBlockAlign = static_cast<WORD>(channels * 2);
        f.nAvgBytesPerSec = rate * f.nBlockAlign;
        m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!m_event)
            return E_OUTOFMEMORY;
        MMRESULT mm = waveOutOpen(&m_wave, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(m_event), 0, CALLBACK_EVENT);
        if (mm != MMSYSERR_NOERROR) {
            m_wave = nullptr;
            return HRESULT_FROM_WIN32(ERROR_NOT_READY);
        }
        m_channels = channels;
        m_blockFrames = blockFrames;
        for (tHEADER& h : m_headers) {
            h.data.assign(static_cast<size_t>(blockFrames) * channels, 0);
            memset(&h.wh, 0, sizeof(h.wh));
            h.wh.lpData = reinterpret_cast<LPSTR>(h.data.data());
            h.wh.dwBufferLength = static_cast<DWORD>(h.data.size() * 2);
            waveOutPrepareHeader(m_wave, &h.wh, sizeof(h.wh));
            h.wh.dwFlags |= WHDR_DONE;
        }
        return S_OK;
    }
    HRESULT Start() override
    {
        m_base = 0;
        return m_wave ? S_OK : E_UNEXPECTED;
    }
    HRESULT Write(const float* frames, int32_t count) override
    {
        if (!m_wave)
            return E_UNEXPECTED;
        if (count > m_blockFrames)
            count = m_blockFrames;
        tHEADER* free = nullptr;
        while (!free) {
            for (tHEADER& h : m_headers)
                if (h.wh.dwFlags & WHDR_DONE) {
                    free = &h;
                    break;
                }
            if (!free)
                WaitForSingleObject(m_event, 100);
        }
        for (int32_t i = 0; i < count * m_channels; ++i) {
            float v = frames[i];
            float s = v * 32768.0f;
            free->data[i] = !(v == v) ? 0 : s >= 32767.0f ? 32767 : s <= -32768.0f ? -32768 : static_cast<int16_t>(lrintf(s));
        }
        free->wh.dwBufferLength = static_cast<DWORD>(count) * m_channels * 2;
        free->wh.dwFlags &= ~WHDR_DONE;
        if (waveOutWrite(m_wave, &free->wh, sizeof(free->wh)) != MMSYSERR_NOERROR) {
            free->wh.dwFlags |= WHDR_DONE;
            return E_FAIL;
        }
        return S_OK;
    }
    void Stop() override
    {
        if (m_wave)
            waveOutReset(m_wave);
    }
    void Close() override
    {
        if (m_wave) {
            waveOutReset(m_wave);
            for (tHEADER& h : m_headers)
                waveOutUnprepareHeader(m_wave, &h.wh, sizeof(h.wh));
            waveOutClose(m_wave);
            m_wave = nullptr;
        }
        if (m_event)
            CloseHandle(m_event);
        m_event = nullptr;
    }
    int64_t Played() override
    {
        if (!m_wave)
            return 0;
        MMTIME t = {};
        t.wType = TIME_SAMPLES;
        if (waveOutGetPosition(m_wave, &t, sizeof(t)) != MMSYSERR_NOERROR || t.wType != TIME_SAMPLES)
            return 0;
        return t.u.sample;
    }
    int32_t Kind() const override { return NKDEVICE_WAVEOUT; }

private:
    struct tHEADER {
        WAVEHDR wh;
        std::vector<int16_t> data;
    };
    HWAVEOUT m_wave = nullptr;
    HANDLE m_event = nullptr;
    tHEADER m_headers[4];
    uint16_t m_channels = 2;
    int32_t m_blockFrames = 0;
    int64_t m_base = 0;
};

} // namespace

bool Device_SystemHasWaveOut()
{
    return waveOutGetNumDevs() > 0;
}

CAudioDevice* Device_Create(int32_t kind, const wchar_t* file, uint16_t bits)
{
    switch (kind) {
    case NKDEVICE_WAVEOUT: return Device_SystemHasWaveOut() ? new (std::nothrow) CWaveOutDevice() : nullptr;
    case NKDEVICE_NULL: return new (std::nothrow) CNullDevice();
    case NKDEVICE_FILE: return new (std::nothrow) CFileDevice(file, bits);
    }
    return nullptr;
}

} // namespace nkengine
