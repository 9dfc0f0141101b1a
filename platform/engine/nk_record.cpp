// Record ports fed from a WAV file or a tone, and the record callback they feed while a run records.
#include "platform/engine/nk_record.h"

#include <math.h>
#include <string.h>

#include <mutex>
#include <vector>

#include "nkengine.h"

namespace nkengine {

namespace {

constexpr int64_t kMaxFileBytes = 64ll << 20;  // a port's file is held in memory whole

struct tRECORDPORT {
    bool open = false;
    bool tone = false;
    WAVEFORMATEX wfx = {};
    std::vector<uint8_t> data;    // the file's samples
    double frequency = 0, level = 0;
    int64_t read = 0;             // frames handed out in this run
    bool inRun = false;
};

struct tRECORDPORTS {
    std::mutex lock;
    tRECORDPORT ports[NKRECORD_MAXPORTS];
    PFNNKRECORDCALLBACK callback = nullptr;
    uint32_t flags = 0;
    int32_t blockFrames = 0;
    uint32_t rate = 0;
    std::vector<uint8_t> scratch;
    bool running = false;
    bool inRun = false;            // a run of the engine is going (the ports may join it later)
    uint32_t monitorMask = 0;      // record input monitoring: 0x3 and 0x30
};

tRECORDPORTS& Ports()
{
    static tRECORDPORTS* p = new tRECORDPORTS();
    return *p;
}

uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The format and samples of a RIFF/WAVE file of PCM or float samples.
HRESULT ReadWave(const wchar_t* path, WAVEFORMATEX* wfx, std::vector<uint8_t>* samples)
{
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    LARGE_INTEGER size = {};
    GetFileSizeEx(f, &size);
    HRESULT hr = S_OK;
    std::vector<uint8_t> bytes;
    if (size.QuadPart < 12 || size.QuadPart > kMaxFileBytes) {
        hr = E_INVALIDARG;
    } else {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        if (!ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size())
            hr = HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    }
    CloseHandle(f);
    if (FAILED(hr))
        return hr;
    if (memcmp(bytes.data(), "RIFF", 4) || memcmp(bytes.data() + 8, "WAVE", 4))
        return E_INVALIDARG;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint8_t* c = bytes.data() + at;
        uint64_t n = Get32(c + 4);
        size_t body = at + 8;
        uint64_t left = bytes.size() - body;
        if (!memcmp(c, "fmt ", 4) && n >= 16 && n <= left) {
            memset(wfx, 0, sizeof(*wfx));
            wfx->wFormatTag = Get16(c + 8);
            wfx->nChannels = Get16(c + 10);
            wfx->nSamplesPerSec = Get32(c + 12);
            wfx->wBitsPerSample = Get16(c + 22);
            haveFormat = true;
        } else if (!memcmp(c, "data", 4) && haveFormat) {
            if (n > left)
                n = left;  // a file cut short keeps what it holds
            const uint32_t align = wfx->nChannels * (wfx->wBitsPerSample / 8);
            const bool known = (wfx->wFormatTag == WAVE_FORMAT_PCM &&
                                (wfx->wBitsPerSample == 8 || wfx->wBitsPerSample == 16 ||
                                 wfx->wBitsPerSample == 24 || wfx->wBitsPerSample == 32)) ||
                               (wfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && wfx->wBitsPerSample == 32);
            if (!known || !align || !wfx->nSamplesPerSec || wfx->nChannels > 8)
                return E_INVALIDARG;
            wfx->nBlockAlign = static_cast<WORD>(align);
            wfx->nAvgBytesPerSec = align * wfx->nSamplesPerSec;
            samples->assign(bytes.begin() + body, bytes.begin() + body + static_cast<size_t>(n - n % align));
            return S_OK;
        }
        at = body + static_cast<size_t>(n + (n & 1));
        if (n > left)
            break;
    }
    return E_INVALIDARG;
}

bool ValidPort(int32_t port)
{
    return port >= 0 && port < NKRECORD_MAXPORTS;
}

// The port's next frames into out (silence past a file's end).
void Fill(tRECORDPORT& p, uint8_t* out, int32_t count)
{
    const uint32_t align = p.wfx.nBlockAlign;
    if (p.tone) {
        float* f = reinterpret_cast<float*>(out);
        const double step = 2.0 * 3.14159265358979323846 * p.frequency / p.wfx.nSamplesPerSec;
        for (int32_t i = 0; i < count; ++i) {
            const float v = static_cast<float>(p.level * sin(step * static_cast<double>(p.read + i)));
            for (uint16_t c = 0; c < p.wfx.nChannels; ++c)
                f[i * p.wfx.nChannels + c] = v;
        }
    } else {
        const int64_t frames = static_cast<int64_t>(p.data.size() / align);
        int64_t have = frames - p.read;
        have = have < 0 ? 0 : have > count ? count : have;
        if (have > 0)
            memcpy(out, p.data.data() + p.read * align, static_cast<size_t>(have) * align);
        const uint8_t zero = p.wfx.wBitsPerSample == 8 ? 0x80 : 0;
        memset(out + have * align, zero, static_cast<size_t>(count - have) * align);
    }
    p.read += count;
}

tNKRECORDBLOCK Block(int32_t port, const tRECORDPORT& p, int32_t blockFrames)
{
    tNKRECORDBLOCK b = {};
    b.nInput = port;
    b.wfx = p.wfx;
    b.nBlockFrames = blockFrames;
    return b;
}

} // namespace

namespace {

// The ports join the run: the callback learns each port's format and opens its tap. Lock held.
void BeginPorts(tRECORDPORTS& r)
{
    r.running = true;
    size_t most = 0;
    for (int32_t i = 0; i < NKRECORD_MAXPORTS; ++i) {
        tRECORDPORT& p = r.ports[i];
        p.inRun = p.open && p.wfx.nSamplesPerSec == r.rate;
        p.read = 0;
        if (!p.inRun)
            continue;
        most = most > p.wfx.nBlockAlign ? most : p.wfx.nBlockAlign;
        tNKRECORDBLOCK b = Block(i, p, r.blockFrames);
        r.callback(&b, NKREC_FORMAT, 0);
        r.callback(&b, NKREC_TAPOPEN, 0);
    }
    r.scratch.assign(most * static_cast<size_t>(r.blockFrames), 0);
}

} // namespace

void RecordPorts_BeginRun(uint32_t flags, uint32_t rate, int32_t blockFrames)
{
    tRECORDPORTS& r = Ports();
    std::lock_guard<std::mutex> hold(r.lock);
    r.flags = flags;
    r.blockFrames = blockFrames;
    r.rate = rate;
    r.inRun = true;
    r.running = false;
    // A playing run takes the input while it records or while the input is monitored.
    if (r.callback && ((flags & NKSTART_RECORD) || (r.monitorMask && (flags & NKSTART_PLAY))))
        BeginPorts(r);
}

void RecordPorts_Cycle(int64_t clock, int64_t position, int32_t count)
{
    tRECORDPORTS& r = Ports();
    std::lock_guard<std::mutex> hold(r.lock);
    // Monitoring turned on while the run plays: the ports join it now.
    if (!r.running && r.inRun && r.monitorMask && r.callback && (r.flags & NKSTART_PLAY))
        BeginPorts(r);
    if (!r.running || count <= 0 || count > r.blockFrames)
        return;
    const bool monitorOnly = (r.flags & NKSTART_MONITOR) && !(r.flags & NKSTART_PLAY);
    for (int32_t i = 0; i < NKRECORD_MAXPORTS; ++i) {
        tRECORDPORT& p = r.ports[i];
        if (!p.inRun)
            continue;
        Fill(p, r.scratch.data(), count);
        tNKRECORDBLOCK b = Block(i, p, r.blockFrames);
        b.nStartFrame = clock;
        b.nPosition = position;
        b.nFrames = count;
        b.pSamples = r.scratch.data();
        r.callback(&b, monitorOnly ? NKREC_MONITOR : NKREC_DATA, monitorOnly ? 0 : 1);
    }
}

void RecordPorts_EndRun()
{
    tRECORDPORTS& r = Ports();
    std::lock_guard<std::mutex> hold(r.lock);
    r.inRun = false;
    if (!r.running)
        return;
    for (int32_t i = 0; i < NKRECORD_MAXPORTS; ++i) {
        tRECORDPORT& p = r.ports[i];
        if (!p.inRun)
            continue;
        tNKRECORDBLOCK b = Block(i, p, r.blockFrames);
        r.callback(&b, NKREC_FLUSH, 0);
        r.callback(&b, NKREC_TAPCLOSE, 0);
        p.inRun = false;
    }
    r.running = false;
}

} // namespace nkengine

using nkengine::Ports;

HRESULT NKCALL Mixer_SetRecordCallback(PFNNKRECORDCALLBACK callback)
{
    auto& r = Ports();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.running)
        return E_UNEXPECTED;
    r.callback = callback;
    return S_OK;
}

HRESULT NKCALL NkRecordPort_OpenFile(int32_t port, const wchar_t* path)
{
    if (!nkengine::ValidPort(port) || !path)
        return E_INVALIDARG;
    WAVEFORMATEX wfx = {};
    std::vector<uint8_t> data;
    HRESULT hr = nkengine::ReadWave(path, &wfx, &data);
    if (FAILED(hr))
        return hr;
    auto& r = Ports();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.ports[port].inRun)
        return E_UNEXPECTED;
    auto& p = r.ports[port];
    p.open = true;
    p.tone = false;
    p.wfx = wfx;
    p.data.swap(data);
    return S_OK;
}

HRESULT NKCALL NkRecordPort_OpenTone(int32_t port, uint32_t rate, uint16_t channels, double frequency, double level)
{
    if (!nkengine::ValidPort(port) || !rate || !channels || channels > 8 || !(frequency >= 0) || !(level >= 0))
        return E_INVALIDARG;
    auto& r = Ports();
    std::lock_guard<std::mutex> hold(r.lock);
    auto& p = r.ports[port];
    if (p.inRun)
        return E_UNEXPECTED;
    p = nkengine::tRECORDPORT();
    p.open = true;
    p.tone = true;
    p.frequency = frequency;
    p.level = level;
    p.wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    p.wfx.nChannels = channels;
    p.wfx.nSamplesPerSec = rate;
    p.wfx.wBitsPerSample = 32;
    p.wfx.nBlockAlign = static_cast<WORD>(channels * 4);
    p.wfx.nAvgBytesPerSec = rate * p.wfx.nBlockAlign;
    return S_OK;
}

HRESULT NKCALL NkRecordPort_Close(int32_t port)
{
    if (!nkengine::ValidPort(port))
        return E_INVALIDARG;
    auto& r = Ports();
    std::lock_guard<std::mutex> hold(r.lock);
    auto& p = r.ports[port];
    if (p.inRun)
        return E_UNEXPECTED;
    p = nkengine::tRECORDPORT();
    return S_OK;
}

HRESULT NKCALL NkRecordPort_GetFormat(int32_t port, WAVEFORMATEX* format)
{
    if (!nkengine::ValidPort(port) || !format)
        return E_INVALIDARG;
    auto& r = Ports();
    std::lock_guard<std::mutex> hold(r.lock);
    if (!r.ports[port].open)
        return E_INVALIDARG;
    *format = r.ports[port].wfx;
    return S_OK;
}

HRESULT NKCALL NkMixer_StartMonitor(uint32_t mask)
{
    mask &= 0x33;
    if (!mask)
        return E_INVALIDARG;
    auto& r = Ports();
    std::lock_guard<std::mutex> hold(r.lock);
    r.monitorMask |= mask;
    return S_OK;
}

HRESULT NKCALL NkMixer_StopMonitor(uint32_t mask)
{
    auto& r = Ports();
    std::lock_guard<std::mutex> hold(r.lock);
    r.monitorMask &= ~mask;
    return S_OK;
}

HRESULT NKCALL NkMixer_GetMonitorState(uint32_t mask)
{
    auto& r = Ports();
    std::lock_guard<std::mutex> hold(r.lock);
    return (r.monitorMask & mask) ? S_OK : S_FALSE;
}
