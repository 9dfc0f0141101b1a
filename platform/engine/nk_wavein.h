// Capture from a system wave-in device for a record port: opened when a run takes the port, read
// cycle by cycle on the engine thread without waiting (what has not arrived yet is silence).
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <stdint.h>

#include <vector>

namespace nkengine {

class CWaveInCapture {
public:
    CWaveInCapture() = default;
    CWaveInCapture(const CWaveInCapture&) = delete;
    CWaveInCapture& operator=(const CWaveInCapture&) = delete;
    ~CWaveInCapture() { Close(); }

    // Opens the device for the format with buffers of about blockFrames each and starts capturing.
    HRESULT Open(UINT device, const WAVEFORMATEX& format, int32_t blockFrames);
    // The next count frames; frames the device has not delivered yet are silence (counted).
    void Read(uint8_t* out, int32_t count);
    void Close();
    bool IsOpen() const { return m_in != nullptr; }
    int64_t Underruns() const { return m_underruns; }

private:
    void Collect();

    HWAVEIN m_in = nullptr;
    WAVEFORMATEX m_format = {};
    std::vector<std::vector<uint8_t>> m_buffers;
    std::vector<WAVEHDR> m_headers;
    size_t m_next = 0;                 // the header the device fills next
    std::vector<uint8_t> m_fifo;       // captured bytes not handed out yet
    size_t m_fifoStart = 0;
    int64_t m_underruns = 0;
};

// The number of wave-in devices of the system, and a device's name and channel count.
UINT WaveIn_DeviceCount();
bool WaveIn_Describe(UINT device, wchar_t* name, int32_t capacity, uint16_t* channels);

} // namespace nkengine
