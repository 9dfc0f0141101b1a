// The engine's audio devices: the system's waveOut, a null device paced by a clock, and a file
// device that writes the master mix to a WAV file.
#pragma once

#include <windows.h>

#include <stdint.h>

namespace nkengine {

class CAudioDevice {
public:
    virtual ~CAudioDevice() = default;
    virtual HRESULT Open(uint32_t rate, uint16_t channels, int32_t blockFrames) = 0;
    // The device's clock starts with the first block written after Start.
    virtual HRESULT Start() = 0;
    // Takes interleaved float frames; waits while the device holds as much as it buffers.
    virtual HRESULT Write(const float* frames, int32_t count) = 0;
    // Drops what is queued; the next Start begins anew.
    virtual void Stop() = 0;
    virtual void Close() = 0;
    // Everything written reaches its end (a file's last chunk and sizes); the first failure of any
    // write since Open, so that a render never reports a file it could not finish as made.
    virtual HRESULT Finish() { return S_OK; }
    // Frames played since Start.
    virtual int64_t Played() = 0;
    virtual int32_t Kind() const = 0;
};

// Null when the kind cannot be made (a waveOut device on a system without one). A file device
// writes samples of the bits: 32 float, 16 or 24 PCM.
CAudioDevice* Device_Create(int32_t kind, const wchar_t* file, uint16_t bits = 32);
bool Device_SystemHasWaveOut();

} // namespace nkengine
