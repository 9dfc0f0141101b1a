// Record ports: the system's wave-in devices, or ports fed from a WAV file or a tone; the record
// callback they feed while a run takes the input; their strips with the input's peak levels.
#include "platform/engine/nk_record.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <mutex>
#include <vector>

#include "nkengine.h"
#include "nksync.h"
#include "platform/engine/nk_strip.h"
#include "platform/engine/nk_wavein.h"

namespace nkengine {

namespace {

// 67,108,864 bytes, which also keeps the size within the DWORD that ReadFile takes.
constexpr int64_t kMaxFileBytes = 64ll << 20;  // a port's file is held in memory whole

// A default-made value is a closed port, and assigning one is how Reopen and Close wipe the
// format, samples and capture together. Fill picks the source in the order waveIn, tone, data.
struct tRECORDPORT {
    bool open = false;
    bool tone = false;
    bool waveIn = false;          // a system device, captured while a run takes the port
    bool follow = false;          // the rate follows the engine's
    UINT device = 0;
    std::unique_ptr<CWaveInCapture> capture;
    WAVEFORMATEX wfx = {};
    std::vector<uint8_t> data;    // the file's samples
    double frequency = 0, level = 0;
    int64_t read = 0;             // frames handed out in this run
    // Set from BeginPorts to RecordPorts_EndRun. Opening and closing are refused meanwhile, so the
    // format the callback was told stays true for the whole run.
    bool inRun = false;
};

// lock guards everything but strips, which stripLock guards. Where both are needed, lock is taken
// first; the opposite order could deadlock with RecordPorts_Cycle.
struct tRECORDPORTS {
    CSrwLock lock;
    tRECORDPORT ports[NKRECORD_MAXPORTS];
    PFNNKRECORDCALLBACK callback = nullptr;
    uint32_t flags = 0;
    int32_t blockFrames = 0;
    uint32_t rate = 0;
    // One buffer serves the ports in turn, so the samples a callback is given are overwritten when
    // the next port is filled.
    std::vector<uint8_t> scratch;
    // True once the ports have joined the run and the callback has been told; inRun below can be
    // true without it.
    bool running = false;
    bool inRun = false;            // a run of the engine is going (the ports may join it later)
    uint32_t monitorMask = 0;      // record input monitoring: 0x3 and 0x30
    uint32_t engineRate = 44100;   // what ports that follow the engine take
    // The ports' strips (peak levels of the input), made when first asked for.
    CRITICAL_SECTION stripLock;
    CStrip* strips[NKRECORD_MAXPORTS] = {};
    tRECORDPORTS() { InitializeCriticalSection(&stripLock); }
};

tRECORDPORTS& Ports()
{
    static tRECORDPORTS* p = new tRECORDPORTS();
    return *p;
}

// Little-endian, whatever the alignment: 44 AC 00 00 gives 44100. The top byte is widened to
// unsigned first, so a value of 0x80 or more is not shifted into a sign bit.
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
    // 12 bytes is the RIFF header alone. A failed size query leaves 0 and is refused here too.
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
        // Held in 64 bits, so adding the pad byte to a length of 0xFFFFFFFF does not wrap to 0.
        uint64_t n = Get32(c + 4);
        size_t body = at + 8;
        uint64_t left = bytes.size() - body;
        // The body must hold the 16 bytes read below. The file's own byte rate and block size are
        // passed over and worked out again from the other fields once the samples are found.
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
            // The bytes of one frame: stereo at 24 bits gives 2 * 3 = 6. Zero channels or fewer
            // than 8 bits give 0, which is refused before the division by align.
            const uint32_t align = wfx->nChannels * (wfx->wBitsPerSample / 8);
            const bool known = (wfx->wFormatTag == WAVE_FORMAT_PCM &&
                                (wfx->wBitsPerSample == 8 || wfx->wBitsPerSample == 16 ||
                                 wfx->wBitsPerSample == 24 || wfx->wBitsPerSample == 32)) ||
                               (wfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && wfx->wBitsPerSample == 32);
            if (!known || !align || !wfx->nSamplesPerSec || wfx->nChannels > 8)
                return E_INVALIDARG;
            wfx->nBlockAlign = static_cast<WORD>(align);
            wfx->nAvgBytesPerSec = align * wfx->nSamplesPerSec;
            // A partial last frame is cut off: 1003 bytes with 4-byte frames keep 1000. The first
            // data chunk after a format ends the search.
            samples->assign(bytes.begin() + body, bytes.begin() + body + static_cast<size_t>(n - n % align));
            return S_OK;
        }
        // Chunks are padded to an even length, so a 5-byte body takes 6.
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

// nBlockAlign must be set before the call, since the byte rate comes from it: 48000 frames of 4
// bytes give 192000.
void SetRate(WAVEFORMATEX& wfx, uint32_t rate)
{
    wfx.nSamplesPerSec = rate;
    wfx.nAvgBytesPerSec = rate * wfx.nBlockAlign;
}

// A port's strip leaves the engine with the port.
void DropStrip(tRECORDPORTS& r, int32_t port)
{
    // Detached and marked under the lock that the strip was made with. Release comes after the
    // lock is left, and whoever still holds the strip keeps a live object marked as removed.
    EnterCriticalSection(&r.stripLock);
    CStrip* s = r.strips[port];
    r.strips[port] = nullptr;
    if (s)
        s->m_removed = true;
    LeaveCriticalSection(&r.stripLock);
    if (s)
        s->Release();
}

// The block's peak per channel (the first two), in the port's sample format.
void NotePeaks(tRECORDPORTS& r, int32_t port, const WAVEFORMATEX& f, const uint8_t* data, int32_t frames)
{
    float peak[2] = {};
    const int32_t ch = f.nChannels;
    const int32_t bytes = f.wBitsPerSample / 8;
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < ch && c < 2; ++c) {
            const uint8_t* s = data + static_cast<size_t>(i) * f.nBlockAlign + c * bytes;
            float v = 0;
            if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && bytes == 4) {
                memcpy(&v, s, 4);
            } else if (bytes == 1) {
                // 8-bit samples are unsigned around 128: 0 becomes -1.0 and 255 about 0.992.
                v = (s[0] - 128) / 128.0f;
            } else if (bytes == 2) {
                v = static_cast<int16_t>(s[0] | (s[1] << 8)) / 32768.0f;
            } else if (bytes == 3) {
                // The three bytes go to the top of a 32-bit value so that the sign lands in its
                // place: 00 00 40 becomes 0x40000000, which is 0.5.
                v = static_cast<float>(static_cast<int32_t>((s[0] << 8) | (s[1] << 16) | (s[2] << 24)) / 2147483648.0);
            } else if (bytes == 4) {
                int32_t x;
                memcpy(&x, s, 4);
                v = static_cast<float>(x / 2147483648.0);
            }
            v = v < 0 ? -v : v;
            peak[c] = v > peak[c] ? v : peak[c];
        }
    // A mono port shows the same level on both sides.
    if (ch == 1)
        peak[1] = peak[0];
    // A port without a strip has nowhere to publish to, and its peaks are dropped.
    EnterCriticalSection(&r.stripLock);
    if (CStrip* strip = r.strips[port])
        strip->PublishPeaks(peak, 2);
    LeaveCriticalSection(&r.stripLock);
}

// A port made ready for opening anew (lock held); null while a run takes it.
tRECORDPORT* Reopen(tRECORDPORTS& r, int32_t port)
{
    tRECORDPORT& p = r.ports[port];
    if (p.inRun)
        return nullptr;
    // The port counts as open before its format is filled in; the caller must finish that under
    // the same lock.
    p = tRECORDPORT();
    p.open = true;
    return &p;
}

// The port's next frames into out (silence past a file's end, or what a device has not delivered).
void Fill(tRECORDPORT& p, uint8_t* out, int32_t count)
{
    const uint32_t align = p.wfx.nBlockAlign;
    if (p.waveIn) {
        if (p.capture)
            p.capture->Read(out, count);
        else
            memset(out, 0, static_cast<size_t>(count) * align);
    } else if (p.tone) {
        float* f = reinterpret_cast<float*>(out);
        // Radians per frame: 440 Hz at 44100 gives about 0.0627. The phase is computed from the
        // frame count of the run, so consecutive blocks join without a jump.
        const double step = 2.0 * 3.14159265358979323846 * p.frequency / p.wfx.nSamplesPerSec;
        for (int32_t i = 0; i < count; ++i) {
            const float v = static_cast<float>(p.level * sin(step * static_cast<double>(p.read + i)));
            for (uint16_t c = 0; c < p.wfx.nChannels; ++c)
                f[i * p.wfx.nChannels + c] = v;
        }
    } else {
        const int64_t frames = static_cast<int64_t>(p.data.size() / align);
        int64_t have = frames - p.read;
        // A 1000-frame file read up to 960 gives 40 frames of a 64-frame block and 24 of silence.
        // On the next call the difference is negative and counts as 0.
        have = have < 0 ? 0 : have > count ? count : have;
        if (have > 0)
            memcpy(out, p.data.data() + p.read * align, static_cast<size_t>(have) * align);
        // Silence in unsigned 8-bit samples is the midpoint, not zero.
        const uint8_t zero = p.wfx.wBitsPerSample == 8 ? 0x80 : 0;
        memset(out + have * align, zero, static_cast<size_t>(count - have) * align);
    }
    // Advances by the whole block even past a file's end, so read counts the time of the run, not
    // the bytes left.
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
    // Both callers have checked that r.callback is set. It is called with r.lock held, so opens,
    // closes and monitor changes on other threads wait for it to return.
    r.running = true;
    size_t most = 0;
    for (int32_t i = 0; i < NKRECORD_MAXPORTS; ++i) {
        tRECORDPORT& p = r.ports[i];
        if (p.open && p.follow)
            SetRate(p.wfx, r.rate);
        // Nothing is resampled: a 48000 Hz file sits out a 44100 Hz run, while a port that follows
        // the engine has just been given the run's rate.
        p.inRun = p.open && p.wfx.nSamplesPerSec == r.rate;
        p.read = 0;
        if (!p.inRun)
            continue;
        if (p.waveIn) {
            // A device that cannot open now delivers silence for the run.
            p.capture.reset(new (std::nothrow) CWaveInCapture());
            if (p.capture && FAILED(p.capture->Open(p.device, p.wfx, r.blockFrames)))
                p.capture.reset();
        }
        // The shared buffer must fit the widest frame: blocks of 512 with 4-byte and 8-byte ports
        // need 4096 bytes.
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
    std::lock_guard<CSrwLock> hold(r.lock);
    // Stored even when no port joins now, because RecordPorts_Cycle needs them for a later join.
    r.flags = flags;
    r.blockFrames = blockFrames;
    r.rate = rate;
    r.inRun = true;
    r.running = false;
    // A playing run takes the input while it records or while the input is monitored.
    if (r.callback && ((flags & NKSTART_RECORD) || (r.monitorMask && (flags & (NKSTART_PLAY | NKSTART_MONITOR)))))
        BeginPorts(r);
}

void RecordPorts_Cycle(int64_t clock, int64_t position, int32_t count)
{
    tRECORDPORTS& r = Ports();
    std::lock_guard<CSrwLock> hold(r.lock);
    // Monitoring turned on while the run plays: the ports join it now.
    if (!r.running && r.inRun && r.monitorMask && r.callback && (r.flags & NKSTART_PLAY))
        BeginPorts(r);
    // A count above blockFrames would write past the end of scratch.
    if (!r.running || count <= 0 || count > r.blockFrames)
        return;
    // A run that monitors without playing sends NKREC_MONITOR and 0; one that plays as well sends
    // NKREC_DATA and 1.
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
        NotePeaks(r, i, p.wfx, r.scratch.data(), count);
        r.callback(&b, monitorOnly ? NKREC_MONITOR : NKREC_DATA, monitorOnly ? 0 : 1);
    }
}

void RecordPorts_EndRun()
{
    tRECORDPORTS& r = Ports();
    std::lock_guard<CSrwLock> hold(r.lock);
    // Cleared before the early return, so a later Cycle cannot let ports join a run that is over.
    r.inRun = false;
    if (!r.running)
        return;
    for (int32_t i = 0; i < NKRECORD_MAXPORTS; ++i) {
        tRECORDPORT& p = r.ports[i];
        if (!p.inRun)
            continue;
        tNKRECORDBLOCK b = Block(i, p, r.blockFrames);
        // Closes what BeginPorts opened: each port that got a tap is flushed first, then its tap
        // is closed.
        r.callback(&b, NKREC_FLUSH, 0);
        r.callback(&b, NKREC_TAPCLOSE, 0);
        p.inRun = false;
        p.capture.reset();
        // A port no run reads shows no level.
        EnterCriticalSection(&r.stripLock);
        if (CStrip* strip = r.strips[i]) {
            const float none[2] = {};
            strip->PublishPeaks(none, 2);
        }
        LeaveCriticalSection(&r.stripLock);
    }
    r.running = false;
}

} // namespace nkengine

using nkengine::Ports;

HRESULT NKCALL Mixer_SetRecordCallback(PFNNKRECORDCALLBACK callback)
{
    // A monitor run lets go of the ports first; a playing run keeps its callback.
    nkengine::Engine_HoldMonitorRun(true);
    HRESULT hr = S_OK;
    {
        // The inner scope frees the lock before the hold is lifted, so a monitor run starting
        // there can take it. On refusal the old callback stays, and the hold is lifted all the
        // same.
        auto& r = Ports();
        std::lock_guard<CSrwLock> hold(r.lock);
        if (r.running)
            hr = E_UNEXPECTED;
        else
            r.callback = callback;
    }
    nkengine::Engine_HoldMonitorRun(false);
    return hr;
}

HRESULT NKCALL NkRecordPort_OpenFile(int32_t port, const wchar_t* path)
{
    if (!nkengine::ValidPort(port) || !path)
        return E_INVALIDARG;
    WAVEFORMATEX wfx = {};
    std::vector<uint8_t> data;
    // Read before the lock is taken, so a slow disk does not hold up RecordPorts_Cycle, and a bad
    // file leaves the port as it was.
    HRESULT hr = nkengine::ReadWave(path, &wfx, &data);
    if (FAILED(hr))
        return hr;
    auto& r = Ports();
    std::lock_guard<CSrwLock> hold(r.lock);
    if (r.ports[port].inRun)
        return E_UNEXPECTED;
    auto& p = r.ports[port];
    p.open = true;
    p.tone = false;
    p.wfx = wfx;
    // The old samples move into the local vector, which is freed after the lock, because hold was
    // declared later and is destroyed first.
    p.data.swap(data);
    return S_OK;
}

HRESULT NKCALL NkRecordPort_OpenTone(int32_t port, uint32_t rate, uint16_t channels, double frequency, double level)
{
    // Written as !(x >= 0) so that NaN is refused along with negative numbers.
    if (!nkengine::ValidPort(port) || !channels || channels > 8 || !(frequency >= 0) || !(level >= 0))
        return E_INVALIDARG;
    auto& r = Ports();
    std::lock_guard<CSrwLock> hold(r.lock);
    nkengine::tRECORDPORT* q = nkengine::Reopen(r, port);
    if (!q)
        return E_UNEXPECTED;
    auto& p = *q;
    p.tone = true;
    p.frequency = frequency;
    p.level = level;
    p.wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    p.wfx.nChannels = channels;
    p.wfx.nSamplesPerSec = rate;
    p.wfx.wBitsPerSample = 32;
    p.wfx.nBlockAlign = static_cast<WORD>(channels * 4);
    // Rate 0 asks for the engine's: the port takes engineRate for now and the run's own rate in
    // BeginPorts.
    p.follow = rate == 0;
    nkengine::SetRate(p.wfx, rate ? rate : r.engineRate);
    return S_OK;
}

HRESULT NKCALL NkRecordPort_Close(int32_t port)
{
    if (!nkengine::ValidPort(port))
        return E_INVALIDARG;
    auto& r = Ports();
    std::lock_guard<CSrwLock> hold(r.lock);
    auto& p = r.ports[port];
    if (p.inRun)
        return E_UNEXPECTED;
    p = nkengine::tRECORDPORT();
    nkengine::DropStrip(r, port);
    return S_OK;
}

HRESULT NKCALL NkRecordPort_GetFormat(int32_t port, WAVEFORMATEX* format)
{
    if (!nkengine::ValidPort(port) || !format)
        return E_INVALIDARG;
    auto& r = Ports();
    std::lock_guard<CSrwLock> hold(r.lock);
    if (!r.ports[port].open)
        return E_INVALIDARG;
    *format = r.ports[port].wfx;
    return S_OK;
}

HRESULT NKCALL NkMixer_StartMonitor(uint32_t mask)
{
    // Other bits are dropped: 0x13 becomes 0x13, 0x47 becomes 0x03, and 0x44 leaves nothing and is
    // refused.
    mask &= 0x33;
    if (!mask)
        return E_INVALIDARG;
    auto& r = Ports();
    {
        std::lock_guard<CSrwLock> hold(r.lock);
        r.monitorMask |= mask;
    }
    // Called after the lock is released, because RecordPorts_MonitorWanted and
    // RecordPorts_Monitoring take it themselves.
    nkengine::Engine_SyncMonitorRun();
    return S_OK;
}

HRESULT NKCALL NkMixer_StopMonitor(uint32_t mask)
{
    auto& r = Ports();
    {
        std::lock_guard<CSrwLock> hold(r.lock);
        // Clears only the given bits: 0x33 without 0x03 leaves 0x30, and the input still counts as
        // monitored.
        r.monitorMask &= ~mask;
    }
    nkengine::Engine_SyncMonitorRun();
    return S_OK;
}

HRESULT NKCALL NkMixer_GetMonitorState(uint32_t mask)
{
    auto& r = Ports();
    std::lock_guard<CSrwLock> hold(r.lock);
    return (r.monitorMask & mask) ? S_OK : S_FALSE;
}

HRESULT NKCALL NkRecordPort_OpenWaveIn(int32_t port, uint32_t device, uint16_t channels)
{
    if (!nkengine::ValidPort(port) || channels > 2)
        return E_INVALIDARG;
    uint16_t has = 2;
    if (device >= nkengine::WaveIn_DeviceCount() || !nkengine::WaveIn_Describe(device, nullptr, 0, &has))
        return HRESULT_FROM_WIN32(ERROR_DEV_NOT_EXIST);
    auto& r = Ports();
    std::lock_guard<CSrwLock> hold(r.lock);
    nkengine::tRECORDPORT* q = nkengine::Reopen(r, port);
    if (!q)
        return E_UNEXPECTED;
    auto& p = *q;
    p.waveIn = true;
    p.follow = true;
    p.device = device;
    p.wfx.wFormatTag = WAVE_FORMAT_PCM;
    // 0 channels leaves the choice to the device, with two at most: one that has 8 opens as
    // stereo.
    p.wfx.nChannels = channels ? channels : (has >= 2 ? 2 : 1);
    p.wfx.wBitsPerSample = 16;
    p.wfx.nBlockAlign = static_cast<WORD>(p.wfx.nChannels * 2);
    // The device itself is first opened in BeginPorts, so success here does not promise that it
    // will deliver sound.
    nkengine::SetRate(p.wfx, r.engineRate);
    return S_OK;
}

int32_t NKCALL NkRecordPort_OpenDevices(void)
{
    const UINT n = nkengine::WaveIn_DeviceCount();
    int32_t opened = 0;
    // Device i goes to port i. A port held by a run refuses and is not counted, so the result is
    // not necessarily the highest port in use plus one.
    for (UINT i = 0; i < n && i < NKRECORD_MAXPORTS; ++i)
        if (SUCCEEDED(NkRecordPort_OpenWaveIn(static_cast<int32_t>(i), i, 0)))
            ++opened;
    return opened;
}

void NKCALL NkRecordPort_CloseAll(void)
{
    // Refusals are ignored: a port that a run has taken stays open.
    for (int32_t i = 0; i < NKRECORD_MAXPORTS; ++i)
        NkRecordPort_Close(i);
}

namespace nkengine {

bool RecordPorts_MonitorWanted()
{
    tRECORDPORTS& r = Ports();
    std::lock_guard<CSrwLock> hold(r.lock);
    return r.monitorMask != 0 && r.callback != nullptr;
}

bool RecordPorts_Monitoring()
{
    tRECORDPORTS& r = Ports();
    std::lock_guard<CSrwLock> hold(r.lock);
    return r.running && (r.monitorMask || (r.flags & NKSTART_MONITOR));
}

void RecordPorts_SetEngineRate(uint32_t rate)
{
    if (!rate)
        return;
    tRECORDPORTS& r = Ports();
    std::lock_guard<CSrwLock> hold(r.lock);
    r.engineRate = rate;
    // A port in a run keeps the rate its callback was told and takes a new one when the next run
    // begins.
    for (tRECORDPORT& p : r.ports)
        if (p.open && p.follow && !p.inRun)
            SetRate(p.wfx, rate);
}

void RecordPorts_EnumStrips(std::vector<IUnknown*>* out)
{
    tRECORDPORTS& r = Ports();
    std::lock_guard<CSrwLock> hold(r.lock);
    for (int32_t i = 0; i < NKRECORD_MAXPORTS; ++i) {
        if (!r.ports[i].open)
            continue;
        EnterCriticalSection(&r.stripLock);
        CStrip* s = r.strips[i];
        // A strip is made once and kept until the port closes, so repeated calls return the same
        // object. If it cannot be allocated, the port is left out this time and tried again on the
        // next call.
        if (!s) {
            s = new (std::nothrow) CStrip(&r.stripLock, NKSTRIP_INPUTPORT, i, 0);
            if (s) {
                wchar_t name[kTextMax] = {};
                if (!(r.ports[i].waveIn && WaveIn_Describe(r.ports[i].device, name, kTextMax, nullptr)))
                    swprintf(name, kTextMax, L"Input %d", i + 1);
                s->SetName(name);
                r.strips[i] = s;
            }
        }
        if (s) {
            // This reference goes to the caller, who must release it; the one in r.strips stays
            // until DropStrip.
            s->AddRef();
            out->push_back(static_cast<INKMixerStrip*>(s));
        }
        LeaveCriticalSection(&r.stripLock);
    }
}

} // namespace nkengine
