/*
 * Carries interleaved float frames to one of three outputs behind the CAudioDevice interface: a
 * silent clock, a WAVE file or the system's waveOut device. Device_Create picks one; its owner
 * then calls Open, Start and Write block by block, and reads the position from Played. The clock
 * and waveOut devices pace the caller by blocking in Write, while the file device gathers blocks
 * into chunks and hands them to a writer thread. The clocked device also leaves peaks and its
 * channel count in atomics, which the exported test functions read and reset.
 */
#include "platform/engine/nk_device.h"

#include <math.h>
#include <mmsystem.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "nkaudio.h"
#include "nkengine.h"

namespace nkengine {

namespace {

// The counter's frequency does not change while the system runs, so it is asked for once, on the
// first call.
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

// The clocked device's channel count, and the loudest sample each of its channels was given since
// the last reset (what reached which output, for tests).
std::atomic<uint16_t> g_NullChannels{2};
std::atomic<float> g_NullPeaks[8];
// The count given to the latest successful Open of a clocked device, and 0 before the first one.
// g_NullChannels is only what NkDevice_GetChannelCount reports.
std::atomic<uint16_t> g_NullOpenChannels{0};

// Keeps time as a card would: blocks are taken no faster than they play, with two blocks of lead.
class CNullDevice final : public CAudioDevice {
public:
    HRESULT Open(uint32_t rate, uint16_t channels, int32_t blockFrames) override
    {
        if (!rate || !channels || blockFrames <= 0)
            return E_INVALIDARG;
        m_rate = rate;
        m_lead = 2 * blockFrames;
        m_channels = channels;
        g_NullOpenChannels.store(channels);
        return S_OK;
    }
    // The clock is not started here but at the first Write, so time spent preparing the first
    // block does not count as played.
    HRESULT Start() override
    {
        m_written = 0;
        m_started = false;
        return S_OK;
    }
    HRESULT Write(const float* frames, int32_t count) override
    {
        // Null frames are allowed: the block then takes its time but leaves the peaks alone.
        if (frames) {
            // Peaks are gathered locally, so the shared atomics are touched once per channel and
            // block, not once per sample. Channels past the eighth are not measured.
            float peaks[8] = {};
            const uint16_t ch = m_channels < 8 ? m_channels : 8;
            // A NaN sample leaves the peak as it was, since std::max keeps its first argument when
            // the comparison is false.
            for (int32_t i = 0; i < count; ++i)
                for (uint16_t c = 0; c < ch; ++c)
                    peaks[c] = std::max(peaks[c], fabsf(frames[static_cast<size_t>(i) * m_channels + c]));
            for (uint16_t c = 0; c < ch; ++c)
                if (peaks[c] > g_NullPeaks[c].load(std::memory_order_relaxed))
                    g_NullPeaks[c].store(peaks[c], std::memory_order_relaxed);
        }
        if (!m_started) {
            m_start = Seconds();
            m_started = true;
        }
        // Wait until the device would have room: what was written minus the lead has played.
        for (;;) {
            // With blocks of 441 frames at 44,100 Hz the lead is 882. The first three writes find
            // 0, 441 and 882 frames written and are due at -0.02, -0.01 and 0 s, so they return at
            // once; the fourth, at 1,323, waits until 0.01 s.
            double due = m_start + static_cast<double>(m_written - m_lead) / m_rate;
            double left = due - Seconds();
            if (left <= 0)
                break;
            // Sleep can run long, so it is asked for a millisecond less and the loop measures
            // again: 5.4 ms left sleeps 4. Under half a millisecond, Sleep(0) only yields.
            DWORD ms = static_cast<DWORD>(left * 1000.0);
            Sleep(ms > 1 ? ms - 1 : (left > 0.0005 ? 1 : 0));
        }
        m_written += count;
        return S_OK;
    }
    // Played returns 0 from here on. A new run needs Start first, because the count of written
    // frames is reset there and not here.
    void Stop() override { m_started = false; }
    void Close() override {}
    // Capped at what was written, so the position stands still when the caller falls behind
    // instead of running on with the clock.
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
    uint16_t m_channels = 2;
    int64_t m_lead = 0;
    int64_t m_written = 0;
    double m_start = 0;
    bool m_started = false;
};

// Writes the low byte first, as RIFF files need, whatever the alignment of p: 0x1234 becomes 34
// 12.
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
// written when it closes. A chunk goes to the disk on a thread of its own while the next one
// fills, so that an offline render does not wait for its writes.
class CFileDevice final : public CAudioDevice {
public:
    // Touches no file yet; a null path becomes an empty one, which Open rejects along with
    // unsupported bit depths.
    CFileDevice(const wchar_t* path, uint16_t bits) : m_path(path ? path : L""), m_bits(bits) {}
    // Close joins the writer thread, which uses this object's members and so must end before they
    // are destroyed.
    ~CFileDevice() override { Close(); }
    HRESULT Open(uint32_t rate, uint16_t channels, int32_t blockFrames) override
    {
        if (!rate || !channels || m_path.empty() || (m_bits != 16 && m_bits != 24 && m_bits != 32))
            return E_INVALIDARG;
        // Opening again first completes the earlier file and ends its writer.
        Close();
        m_rate = rate;
        m_channels = channels;
        // At 32 bits the frames already have the file's format and are copied as they are, so
        // there is no converter.
        m_copy = m_bits == 32 ? nullptr
                              : NkAudio_GetCopyFunction2(m_bits == 16 ? NKSAMPLE_I16 : NKSAMPLE_I24, NKSAMPLE_F32);
        // Readable while it is written: a render's writer may follow the mix.
        m_file = CreateFileW(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE) {
            m_file = nullptr;
            return HRESULT_FROM_WIN32(GetLastError());
        }
        m_bytes = 0;
        m_error = S_OK;
        m_finished = false;
        m_used = 0;
        // A chunk is sent as soon as it reaches kChunk, so there is room left for one whole block
        // at 4 bytes a sample, the widest case. Stereo blocks of 512 frames give 1,048,576 + 4,096
        // = 1,052,672 bytes.
        const size_t most = kChunk + static_cast<size_t>(blockFrames > 0 ? blockFrames : 0) * channels * 4;
        // Sized once: a chunk is converted straight into its place, never zeroed first.
        for (std::unique_ptr<uint8_t[]>& b : m_chunks)
            b.reset(new (std::nothrow) uint8_t[most]);
        m_capacity = most;
        if (!m_chunks[0] || !m_chunks[1]) {
            Close();
            return E_OUTOFMEMORY;
        }
        m_go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        // Starts signalled because no chunk is on its way yet.
        m_idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        m_writer = m_go && m_idle ? CreateThread(nullptr, 64 * 1024, WriterProc, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                                  : nullptr;
        if (!m_writer) {
            Close();
            return E_OUTOFMEMORY;
        }
        // Written now with sizes of zero to take up the first 44 bytes, so that the samples land
        // behind it; Finish fills in the real sizes.
        return WriteHeader();
    }
    HRESULT Start() override { return m_file ? S_OK : E_UNEXPECTED; }
    HRESULT Write(const float* frames, int32_t count) override
    {
        if (!m_file)
            return E_UNEXPECTED;
        // The first failure sticks: after it, each later Write returns the same error until the
        // device is opened again.
        if (FAILED(m_error))
            return m_error;
        const size_t samples = static_cast<size_t>(count) * m_channels;
        const size_t bytes = samples * (m_bits / 8);
        // Reached only by blocks larger than Open was told of. Emptying the chunk may make room; a
        // block larger than a whole chunk buffer is refused.
        if (m_used + bytes > m_capacity) {
            if (const HRESULT hr = Flush(); FAILED(hr))
                return hr;
            if (bytes > m_capacity)
                return E_INVALIDARG;
        }
        // The header no longer matches the data, so the next Finish has to write it again.
        m_finished = false;
        uint8_t* at = m_chunks[m_filling].get() + m_used;
        // The converter is given samples, not frames: 512 stereo frames are 1,024 samples.
        if (m_copy)
            m_copy(at, frames, static_cast<int32_t>(samples), 1.0f);
        else
            memcpy(at, frames, samples * 4);
        m_used += bytes;
        // An error returned here can belong to the chunk before this one, since each chunk's
        // result is collected only when the next is sent or the file is finished.
        return m_used >= kChunk ? Flush() : S_OK;
    }
    void Stop() override {}
    // The order matters: the last partial chunk is sent, then waited for, and only then is the
    // header written. m_bytes is complete only after Settle, and the header moves the file pointer
    // that the writer also uses. Writing may go on afterwards.
    HRESULT Finish() override
    {
        if (!m_file)
            return E_UNEXPECTED;
        HRESULT hr = Flush();
        if (SUCCEEDED(hr))
            hr = Settle();
        if (SUCCEEDED(hr) && !m_finished)
            hr = WriteHeader();
        m_finished = SUCCEEDED(hr);
        return hr;
    }
    // Finishes while the writer still runs, then ends the thread, and only then closes the events
    // and the file and frees the chunks it used. It also clears up after an Open that failed
    // halfway. The result of Finish is dropped, so a caller that wants the error calls Finish
    // itself first.
    void Close() override
    {
        if (m_file)
            (void)Finish();
        if (m_writer) {
            // Set before the event is signalled, so the writer sees it when it wakes. Finish has
            // left no chunk in flight, so this wake can only mean the end.
            m_stop = true;
            SetEvent(m_go);
            WaitForSingleObject(m_writer, INFINITE);
            CloseHandle(m_writer);
            m_writer = nullptr;
            m_stop = false;
        }
        if (m_go)
            CloseHandle(m_go);
        if (m_idle)
            CloseHandle(m_idle);
        m_go = m_idle = nullptr;
        if (m_file)
            CloseHandle(m_file);
        m_file = nullptr;
        for (std::unique_ptr<uint8_t[]>& b : m_chunks)
            b.reset();
        m_capacity = m_used = 0;
    }
    // Counts all frames taken in, whether on the disk, with the writer or still filling: 4,000
    // bytes of 16-bit stereo are 1,000 frames.
    int64_t Played() override
    {
        return static_cast<int64_t>((m_bytes + m_flying + m_used) / (static_cast<uint64_t>(m_bits / 8) * m_channels));
    }
    int32_t Kind() const override { return NKDEVICE_FILE; }

private:
    static constexpr size_t kChunk = 1u << 20;

    static DWORD WINAPI WriterProc(void* self)
    {
        CFileDevice& d = *static_cast<CFileDevice*>(self);
        for (;;) {
            WaitForSingleObject(d.m_go, INFINITE);
            if (d.m_stop)
                return 0;
            const DWORD n = static_cast<DWORD>(d.m_flying);
            DWORD w = 0;
            // Flush has already swapped the chunks, so the full one is the one not filling. The
            // owner leaves m_filling and m_flying alone until m_idle is set.
            const BOOL ok = WriteFile(d.m_file, d.m_chunks[1 - d.m_filling].get(), n, &w, nullptr);
            d.m_written = w;
            // A short write can succeed without setting an error code; the fallback keeps it from
            // being reported as success.
            d.m_writeError = ok && w == n ? S_OK : HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
            SetEvent(d.m_idle);   // (its release makes the fields above seen by the owner)
        }
    }

    // Waits for the chunk on its way to the disk; its result.
    HRESULT Settle()
    {
        if (!m_flying)
            return m_error;
        WaitForSingleObject(m_idle, INFINITE);
        // Adds what really reached the file, even from a failed write, so that the header's sizes
        // match it.
        m_bytes += m_written;
        m_flying = 0;
        if (FAILED(m_writeError) && SUCCEEDED(m_error))
            m_error = m_writeError;
        return m_error;
    }

    // Sends the filled chunk to the writer once the one before it is on the disk.
    HRESULT Flush()
    {
        // Only one chunk may be in flight, so a slow disk holds the caller up here.
        if (const HRESULT hr = Settle(); FAILED(hr))
            return hr;
        if (!m_used)
            return S_OK;
        m_flying = m_used;
        m_used = 0;
        m_filling = 1 - m_filling;
        // Must come before m_go is set. The writer could otherwise finish first, and this reset
        // would wipe out its signal and leave Settle waiting for good.
        ResetEvent(m_idle);
        SetEvent(m_go);
        return S_OK;
    }
    // Call only while the writer holds no chunk, because both use the file's one position.
    HRESULT WriteHeader()
    {
        uint8_t h[44];
        const uint16_t align = static_cast<uint16_t>(m_channels * (m_bits / 8));
        memcpy(h, "RIFF", 4);
        // The size fields have 32 bits, so the data size stops at 4,294,967,244. Longer files keep
        // all their samples, but the header names no more than that. The 36 is the header without
        // its first 8 bytes.
        uint64_t data = m_bytes > 0xFFFFFFF0ull - 36 ? 0xFFFFFFF0ull - 36 : m_bytes;
        Put32(h + 4, static_cast<uint32_t>(36 + data));
        memcpy(h + 8, "WAVEfmt ", 8);
        Put32(h + 16, 16);
        Put16(h + 20, m_bits == 32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM);
        Put16(h + 22, m_channels);
        Put32(h + 24, m_rate);
        // Bytes per second: 16-bit stereo at 44,100 Hz has an align of 4 and gives 176,400.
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
        // Goes back to where the data ended so that the next chunk is appended. On the first call
        // the file is empty, and the position becomes 44, right behind the header.
        back.QuadPart = end.QuadPart > 44 ? end.QuadPart : 44;
        SetFilePointerEx(m_file, back, nullptr, FILE_BEGIN);
        return ok && w == sizeof(h) ? S_OK : HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
    }

    std::wstring m_path;
    const uint16_t m_bits;
    PFNNKAUDIOCOPY m_copy = nullptr;
    HANDLE m_file = nullptr;
    uint32_t m_rate = 0;
    uint16_t m_channels = 0;
    uint64_t m_bytes = 0;              // on the disk
    HRESULT m_error = S_OK;            // the first failed write's
    bool m_finished = false;           // the sizes written after the last chunk
    // Two chunks: one filling here, the other (m_flying bytes) with the writer.
    std::unique_ptr<uint8_t[]> m_chunks[2];
    size_t m_capacity = 0;
    size_t m_used = 0;
    size_t m_flying = 0;
    int m_filling = 0;
    HANDLE m_writer = nullptr;
    HANDLE m_go = nullptr;             // auto-reset: a chunk to write, or the end
    HANDLE m_idle = nullptr;           // manual-reset: the writer holds no chunk
    bool m_stop = false;
    DWORD m_written = 0;               // the writer's, read once m_idle is set
    HRESULT m_writeError = S_OK;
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
        // Auto-reset, and signalled by waveOut when a buffer is done; Write sleeps on it.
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
            // The prepared header points into this vector, so it is sized once here and must not
            // grow while the device is open.
            h.data.assign(static_cast<size_t>(blockFrames) * channels, 0);
            memset(&h.wh, 0, sizeof(h.wh));
            h.wh.lpData = reinterpret_cast<LPSTR>(h.data.data());
            h.wh.dwBufferLength = static_cast<DWORD>(h.data.size() * 2);
            waveOutPrepareHeader(m_wave, &h.wh, sizeof(h.wh));
            // Preparing does not mark a header as done. Setting the flag by hand makes all four
            // look free to the first writes.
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
        // The buffers hold the frame count given to Open, so callers must keep to it: frames
        // beyond that are not played.
        if (count > m_blockFrames)
            count = m_blockFrames;
        tHEADER* free = nullptr;
        while (!free) {
            for (tHEADER& h : m_headers)
                if (h.wh.dwFlags & WHDR_DONE) {
                    free = &h;
                    break;
                }
            // One signal can stand for several finished buffers, and the event also fires on
            // opening, so the flags are scanned again after each wake. The 100 ms limit keeps a
            // missed signal from hanging the loop. Waiting here is what paces the caller, with at
            // most four blocks queued.
            if (!free)
                WaitForSingleObject(m_event, 100);
        }
        for (int32_t i = 0; i < count * m_channels; ++i) {
            float v = frames[i];
            float s = v * 32768.0f;
            // NaN becomes silence, and the limits are applied before the cast, which is undefined
            // out of range: 1.0 scales to 32768 and is stored as 32767, while 0.5 gives 16384.
            free->data[i] = !(v == v) ? 0 : s >= 32767.0f ? 32767 : s <= -32768.0f ? -32768 : static_cast<int16_t>(lrintf(s));
        }
        free->wh.dwBufferLength = static_cast<DWORD>(count) * m_channels * 2;
        // Cleared before the buffer is handed over, so the scan above cannot pick it again until
        // waveOut sets the flag.
        free->wh.dwFlags &= ~WHDR_DONE;
        if (waveOutWrite(m_wave, &free->wh, sizeof(free->wh)) != MMSYSERR_NOERROR) {
            // A buffer that was not queued would not be marked as done by waveOut, so it is put
            // back among the free ones here.
            free->wh.dwFlags |= WHDR_DONE;
            return E_FAIL;
        }
        return S_OK;
    }
    // waveOutReset drops what is queued, marks those buffers as done and sets the position back to
    // zero.
    void Stop() override
    {
        if (m_wave)
            waveOutReset(m_wave);
    }
    void Close() override
    {
        if (m_wave) {
            // Queued buffers cannot be unprepared, so the reset comes first. The event is closed
            // after the device that signals it.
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
        // A driver may answer in another time format than the one asked for, so the type is
        // checked again before the sample count is used.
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

// Returns a device that is not open yet and belongs to the caller. Null means an unknown kind, no
// waveOut device or no memory. The path and bit depth matter only to the file kind and are checked
// in its Open.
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

// Changes only what NkDevice_GetChannelCount reports; a clocked device uses the count its Open is
// given.
NKAPI HRESULT NKCALL NkDevice_SetTestChannels(uint16_t channels)
{
    if (channels < 1 || channels > 8)
        return E_INVALIDARG;
    nkengine::g_NullChannels.store(channels);
    return S_OK;
}

NKAPI int32_t NKCALL NkDevice_GetChannelCount(int32_t kind)
{
    if (kind == NKDEVICE_FILE)
        return 2;
    // A kind other than file or null falls through to the clocked device's count when the system
    // has no waveOut device. Otherwise the mapper's channel count is used, limited to 8, or 2 when
    // it cannot be read.
    if (kind != NKDEVICE_NULL && nkengine::Device_SystemHasWaveOut()) {
        WAVEOUTCAPSW caps = {};
        if (waveOutGetDevCapsW(WAVE_MAPPER, &caps, sizeof(caps)) == MMSYSERR_NOERROR && caps.wChannels >= 1)
            return caps.wChannels > 8 ? 8 : caps.wChannels;
        return 2;
    }
    return nkengine::g_NullChannels.load();
}

// Null peaks just ask for the channel count. After a stereo Open, a capacity of 4 gets two peaks
// and two zeros; entries past the eighth are not written.
NKAPI int32_t NKCALL NkDevice_GetTestPeaks(float* peaks, int32_t capacity)
{
    const int32_t n = nkengine::g_NullOpenChannels.load();
    for (int32_t c = 0; peaks && c < capacity && c < 8; ++c)
        peaks[c] = c < n ? nkengine::g_NullPeaks[c].load() : 0.0f;
    return n;
}

// Neither Open nor Start clears the peaks, so this has to be called between runs that are to be
// measured apart.
NKAPI void NKCALL NkDevice_ResetTestPeaks(void)
{
    for (std::atomic<float>& p : nkengine::g_NullPeaks)
        p.store(0.0f);
}
