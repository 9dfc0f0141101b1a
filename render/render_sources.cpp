// The stream sources a render's writer reads: the project's mix of the range, rendered offline by
// the audio engine into a temporary file and read from there, and its frames, rendered one at a
// time by the video engine.
#include "render/render_request.h"

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine/render_file.h"
#include "media/media.h"
#include "nkrefcount.h"
#include "nktempnote.h"
#include "preview/video_preview.h"
#include "render/render_source_base.h"
#include "video/video_engine.h"

// ---- audio ----

// One rendering of a strip over the request's range into a temporary file, read by every output
// that takes the strip; it goes with the last of them. An overlapped mix runs on a thread of its
// own and is read as it is written, so that the output is made (and reaches the disk) meanwhile.
struct CRenderMix {
    // Copies what it needs from the request, which may go afterwards, but keeps the project
    // pointer, so the project has to outlive the mix. Nothing is rendered until Begin.
    CRenderMix(tPROJECT* project, const tRENDERREQUEST* r, int32_t strip, uint16_t channels)
        : project(project), start(r->tStart), length(r->tLength), frames(r->nSamples), strip(strip),
          channels(channels), rate(r->audioFormat.Format.nSamplesPerSec), bits(r->audioFormat.Format.wBitsPerSample)
    {
        InitializeCriticalSection(&lock);
    }
    // The join comes first because the thread still uses the file name, the note, the reader and
    // the event it sets at its end. The tail handle and the reader go before the file, since an
    // open handle can keep it from being deleted.
    ~CRenderMix()
    {
        // The mix is not stopped part way: its file goes once it has ended.
        if (mixer.joinable())
            mixer.join();
        if (ended)
            CloseHandle(ended);
        if (tail != INVALID_HANDLE_VALUE)
            CloseHandle(tail);
        if (reader)
            reader->Release();
        // The name is empty when no temporary file could be made, or when Begin was never called.
        if (file[0])
            DeleteFileW(file);
        NkTempNote_Remove(note);
        DeleteCriticalSection(&lock);
    }
    void AddRef() { refs.AddRef(); }
    void Release()
    {
        if (!refs.Release())
            delete this;
    }
    // The first call decides whether the mix is overlapped; later calls only report how it stands.
    // It must have returned before Read is called.
    NKRESULT Begin(bool overlap);
    // Frames [first, first + count) of the mix, waiting for them while it is made; count is within
    // the range.
    NKRESULT Read(int64_t first, void* into, int32_t count, int32_t* got);

    tPROJECT* project;
    // start and length count units of 100 ns, frames counts sample frames at rate.
    int64_t start, length, frames;
    int32_t strip;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    // Guards the start of the mix in Begin. The outcome is published through done instead, so Read
    // can poll it without the lock.
    CRITICAL_SECTION lock;
    NKRESULT result = NK_S_OK;
    bool begun = false;
    wchar_t file[MAX_PATH] = {};
    HANDLE note = nullptr;   // the mix file's note (a render ended part way leaves it)
    INkAudioStream* reader = nullptr;
    CNkRefCount refs;

private:
    // The render into the file, then its reader; ended is set after.
    void Mix();
    // The frames from the file being written, when it holds them already.
    bool ReadPartial(int64_t first, void* into, int32_t count);

    std::thread mixer;
    HANDLE ended = nullptr;                 // manual reset: the mix has ended (overlapped)
    std::atomic<bool> done{false};          // result and reader are final
    HANDLE tail = INVALID_HANDLE_VALUE;     // the partial file, read while it is written
    // Set once a whole header has been read; tailUsable then holds the verdict for the rest of the
    // mix.
    bool tailChecked = false;
    bool tailUsable = false;
};

// Runs on the caller's thread or on mixer. It must write done last: readers touch result and
// reader without a lock as soon as they see it set.
void CRenderMix::Mix()
{
    tAUDIORENDERREQUEST q = {};
    (void)ProjectAudio_CreateRenderSource(project, &q, strip > 0 ? strip : -1, AUDIORENDERF_STEREO, start, length);
    // These are set after the render source is filled in, so that they stand whatever that call
    // put into q.
    q.nRate = rate;
    q.nChannels = channels;
    q.wBits = bits;
    q.pszFile = file;
    uint32_t status = 0;
    NKRESULT hr = AudioRender_ToWave(project, &q, &status);
    if (NK_SUCCEEDED(hr)) {
        // The mix took the file's name over the empty one made for it: noted anew.
        HANDLE again = NkTempNote_Add(file, nullptr);
        // The old note goes only after the new one is added, so the file isn't without a note in
        // between.
        NkTempNote_Remove(note);
        note = again;
        INkFileIOManager* manager = Media_GetFileIOManager();
        INkFileReader* r = nullptr;
        INkMediaStream* s = nullptr;
        int32_t stream = -1;
        if (manager && SUCCEEDED(manager->OpenReader(file, &r)) && r) {
            if (SUCCEEDED(r->GetStreamOfType(0, NKFIO_STREAM_AUDIO, &stream)))
                r->CreateStream(&s, NKFIO_STREAM_AUDIO, stream, 0, 0, nullptr);
            r->Release();
        }
        // s is still null if the manager, the file, the audio stream or its creation failed, and
        // each of these ends as bad data.
        reader = static_cast<INkAudioStream*>(s);
        if (!reader)
            hr = NK_E_BADDATA;
    }
    result = hr;
    // The release store pairs with the acquire loads in Begin and Read, which makes result and
    // reader visible to the thread that sees true.
    done.store(true, std::memory_order_release);
}

// Without overlap the whole mix runs here under the lock, so a second caller waits for it and then
// gets its result. With overlap the call returns once the thread is started.
NKRESULT CRenderMix::Begin(bool overlap)
{
    EnterCriticalSection(&lock);
    if (!begun) {
        begun = true;
        wchar_t folder[MAX_PATH];
        // With a unique number of 0, GetTempFileNameW also creates the empty file, which reserves
        // the name until the mix takes it over.
        if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"tva", 0, file)) {
            // An empty name keeps the destructor from deleting anything, and done makes this and
            // later calls return the error.
            file[0] = 0;
            result = NK_E_NOTEMPPATH;
            done.store(true, std::memory_order_release);
        } else {
            note = NkTempNote_Add(file, nullptr);
            // Manual reset, because several outputs may wait for the same end and each has to see
            // it.
            ended = overlap ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
            if (ended) {
                try {
                    // The thread uses this object through a bare pointer; it stays valid because
                    // the destructor joins before it frees anything.
                    mixer = std::thread([this] {
                        Mix();
                        SetEvent(ended);
                    });
                } catch (...) {
                    // No thread could be started: clearing the handle sends the mix down the path
                    // below, on the caller's own thread.
                    CloseHandle(ended);
                    ended = nullptr;
                }
            }
            if (!ended)
                Mix();
        }
    }
    // While an overlapped mix is still running, success means only that it was started. Its later
    // failure comes out of Read.
    const NKRESULT hr = done.load(std::memory_order_acquire) ? result : NK_S_OK;
    LeaveCriticalSection(&lock);
    return hr;
}

// False means "not yet" or "not from this file", never a failed mix; Read then waits and asks
// again.
bool CRenderMix::ReadPartial(int64_t first, void* into, int32_t count)
{
    // Bytes in one frame: 2 channels of 16 bits give 2 * 2 = 4.
    const uint32_t align = static_cast<uint32_t>(channels) * (bits / 8);
    if (tail == INVALID_HANDLE_VALUE) {
        const std::wstring partial = AudioRender_PartialName(file);
        // The partial file may not exist yet, so opening is tried again on the next call. Sharing
        // write and delete lets the mix go on writing, and rename the file, while this handle is
        // open.
        tail = CreateFileW(partial.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (tail == INVALID_HANDLE_VALUE)
            return false;
    }
    LARGE_INTEGER size = {};
    // A RIFF header with a 16-byte format chunk takes 12 + 24 + 8 = 44 bytes, and the samples
    // start right after it.
    if (!GetFileSizeEx(tail, &size) || size.QuadPart < 44)
        return false;
    // The offset goes in with each read, so no file position has to be kept between calls. A read
    // that comes back short counts as failed.
    auto readAt = [this](uint64_t at, void* to, DWORD bytes) {
        OVERLAPPED o = {};
        o.Offset = static_cast<DWORD>(at);
        o.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        return ReadFile(tail, to, bytes, &got, &o) && got == bytes;
    };
    if (!tailChecked) {
        // Samples are taken from the file only when it is laid out as the mix was asked for.
        uint8_t h[44];
        if (!readAt(0, h, sizeof(h)))
            return false;
        tailChecked = true;
        uint16_t ch, sampleBits;
        uint32_t sampleRate;
        // The WAVE fields lie at fixed places: channels at 22, sample rate at 24, bits per sample
        // at 34. They are copied out because h has no alignment.
        memcpy(&ch, h + 22, 2);
        memcpy(&sampleRate, h + 24, 4);
        memcpy(&sampleBits, h + 34, 2);
        tailUsable = !memcmp(h, "RIFF", 4) && !memcmp(h + 8, "WAVEfmt ", 8) && !memcmp(h + 36, "data", 4) &&
                     ch == channels && sampleRate == rate && sampleBits == bits;
    }
    // Only whole frames count. A file of 4044 bytes with 4-byte frames holds 1000: frames 900 to
    // 999 can be read, while one frame more has to wait. With another layout this stays false and
    // Read waits for the end of the mix.
    if (!tailUsable || (size.QuadPart - 44) / align < first + count)
        return false;
    return readAt(44 + static_cast<uint64_t>(first) * align, into, static_cast<DWORD>(count) * align);
}

// Takes frames from the partial file while the mix runs and from the finished file's reader
// afterwards. Begin must have succeeded, since the wait below needs the event of a running mix.
NKRESULT CRenderMix::Read(int64_t first, void* into, int32_t count, int32_t* got)
{
    *got = 0;
    // The last frames wait for the mix's end: the file is whole only when it says so.
    while (!done.load(std::memory_order_acquire)) {
        // The comparison is strict on purpose: of 48000 frames, a read of 1000 from 47000 reaches
        // the end and is left to the reader.
        if (first + count < frames && ReadPartial(first, into, count)) {
            *got = count;
            return NK_S_OK;
        }
        // Wakes at once when the mix ends, or after 2 ms to look at the grown file again. Mix sets
        // done before the event is set, so the loop ends after that wake.
        WaitForSingleObject(ended, 2);
    }
    if (NK_FAILED(result))
        return result;
    return reader->ReadSamples(first, into, count, got);
}

void RenderMix_Release(CRenderMix* mix)
{
    if (mix)
        mix->Release();
}

namespace {

// One sample of 16 or 24-bit integers or 32-bit floats.
double GetSample(const uint8_t* p, uint32_t bytes)
{
    // Integer samples keep their own scale, floats theirs; PutSample takes the value back at the
    // same width, so nothing is rescaled on the way.
    if (bytes == 2) {
        int16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    // The three bytes are put at the top of 32 bits, so that the shift down extends the sign: FF
    // FF FF becomes FFFFFF00 and then -1.
    if (bytes == 3)
        return static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (p[2] << 24)) >> 8;
    float f;
    memcpy(&f, p, 4);
    return f;
}

// The casts drop any fraction and nothing is clipped, so an integer value must already be within
// range. A single sample is, and so is the mean of two.
void PutSample(uint8_t* p, uint32_t bytes, double v)
{
    if (bytes == 2) {
        const int16_t s = static_cast<int16_t>(v);
        memcpy(p, &s, 2);
    } else if (bytes == 3) {
        const int32_t s = static_cast<int32_t>(v);
        p[0] = static_cast<uint8_t>(s);
        p[1] = static_cast<uint8_t>(s >> 8);
        p[2] = static_cast<uint8_t>(s >> 16);
    } else {
        const float f = static_cast<float>(v);
        memcpy(p, &f, 4);
    }
}

// The lowest channel of a mask of one speaker, or -1.
int32_t SingleChannel(uint32_t mask)
{
    // A mask of 4 gives channel 2. A mask of 3 has two bits set and gives -1, which the callers
    // take as left and right together.
    for (int32_t c = 0; c < 6; ++c)
        if (mask == (1u << c))
            return c;
    return -1;
}

// Gives one output its view of a shared mix. It holds a reference to the mix, reads the wanted
// frames from it and fits their channels to the output's format.
class CRenderAudioSource final : public CAudioSourceBase {
public:
    // Without an output the mask is 3, left and right, so a mono format gets the mean of both.
    CRenderAudioSource(const tRENDERREQUEST* r, const tRENDEROUTPUT* o, CRenderMix* mix)
        : m_length(r->tLength), m_frames(r->nSamples), m_mask(o ? o->dwChannelMask : 3), m_mix(mix)
    {
        m_format = r->audioFormat.Format;
        m_format.cbSize = 0;
        m_mix->AddRef();
    }
    ~CRenderAudioSource() override { m_mix->Release(); }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override { return NkFio_Put(length, m_length); }
    HRESULT STDMETHODCALLTYPE GetSampleCount(int64_t* count) override { return NkFio_Put(count, m_frames); }
    HRESULT STDMETHODCALLTYPE ReadSamples(int64_t first, void* buffer, int32_t count, int32_t* read) override;

    NKRESULT BeginRender(bool overlap) { return m_mix->Begin(overlap); }

protected:
    WAVEFORMATEX Format() const override { return m_format; }

private:
    int64_t m_length, m_frames;
    uint32_t m_mask;
    WAVEFORMATEX m_format;
    CRenderMix* m_mix;
    // The mix's own frames during one ReadSamples call, used when its channel count differs from
    // the output's; the next such call overwrites them.
    std::vector<uint8_t> m_wide;
};

// S_FALSE marks a read that met the end of the range. With 1000 frames, asking for 200 from 900
// gives 100 frames, read = 100 and S_FALSE.
HRESULT CRenderAudioSource::ReadSamples(int64_t first, void* buffer, int32_t count, int32_t* read)
{
    if (read)
        *read = 0;
    if (!buffer || count < 0 || first < 0)
        return E_INVALIDARG;
    // Makes the mix now if nobody has begun it. When one is already running this returns at once,
    // and the waiting is done in Read.
    HRESULT hr = m_mix->Begin(false);
    if (FAILED(hr))
        return hr;
    if (first >= m_frames)
        return count ? S_FALSE : S_OK;
    // Compared in 64 bits, so the cast is made only once the rest is known to be smaller than
    // count.
    const int32_t n = m_frames - first < count ? static_cast<int32_t>(m_frames - first) : count;
    const uint32_t bytes = m_format.wBitsPerSample / 8;
    const uint16_t mixCh = m_mix->channels, outCh = m_format.nChannels;
    const uint32_t align = bytes * mixCh;
    uint8_t* into = static_cast<uint8_t*>(buffer);
    // With equal channel counts the mix is read straight into the caller's buffer; otherwise it
    // has to pass through m_wide first.
    if (mixCh != outCh) {
        m_wide.resize(static_cast<size_t>(n) * align);
        into = m_wide.data();
    }
    int32_t got = 0;
    hr = m_mix->Read(first, into, n, &got);
    if (FAILED(hr))
        return hr;
    // A count outside the request is treated as nothing read, as it would give the fill below a
    // wrong place and size.
    if (got < 0 || got > n)
        got = 0;
    // The mix is as long as the range: what the file lacks is silence.
    memset(into + static_cast<size_t>(got) * align, 0, static_cast<size_t>(n - got) * align);
    if (mixCh != outCh) {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        const int32_t single = SingleChannel(m_mask);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* s = m_wide.data() + static_cast<size_t>(i) * align;
            uint8_t* d = out + static_cast<size_t>(i) * bytes * outCh;
            // With mask 4, a six-channel mix gives its third sample. A stereo mix has no such
            // channel, so its two samples are averaged: 1000 and 501 make 750.5.
            if (outCh == 1) {
                // One speaker of the mix, or left and right mixed at half level each.
                const double v = single >= 0 && single < mixCh
                                     ? GetSample(s + static_cast<size_t>(single) * bytes, bytes)
                                     : (GetSample(s, bytes) + GetSample(s + bytes, bytes)) / 2;
                // Integers are cut toward zero on both sides, 750.5 to 750 and -750.5 to -750;
                // floats keep their fraction.
                PutSample(d, bytes, bytes == 4 ? v : (v < 0 ? -floor(-v) : floor(v)));
            } else {
                // A stereo strip in a wider file: the front pair, the others silent.
                memset(d, 0, static_cast<size_t>(bytes) * outCh);
                // The smaller channel count bounds the copy. For 16-bit stereo in a six-channel
                // file, 4 of the frame's 12 bytes are filled.
                memcpy(d, s, static_cast<size_t>(bytes) * (mixCh < outCh ? mixCh : outCh));
            }
        }
    }
    // Reports n and not got, because the silence added above counts as delivered.
    if (read)
        *read = n;
    return n < count ? S_FALSE : S_OK;
}

// ---- video ----

class CRenderVideoSource final : public CSourceBase<INkVideoStream, NKFIO_STREAM_VIDEO> {
public:
    // Turns the request's range into whole frames of the project. The request is only read here,
    // but the project pointer is kept and must stay valid as long as the source.
    CRenderVideoSource(tPROJECT* project, const tRENDERREQUEST* r) : m_project(project)
    {
        m_rate = r->videoFormat.dFrameRate > 0 ? r->videoFormat.dFrameRate : 25.0;
        // Times are in units of 100 ns. The small addend keeps a product that falls just under a
        // whole number from losing a frame: 10000000 units at 25 frames a second should give 25,
        // even when the product comes out as 24.9999999.
        m_first = static_cast<int64_t>(r->tStart * 1e-7 * m_rate + 0.00001);
        m_count = static_cast<int64_t>(r->tLength * 1e-7 * m_rate + 0.00001);
        m_timing = r->videoFormat;
        const BITMAPINFOHEADER& h = r->videoBitmap.bmiHeader;
        m_header = {};
        m_header.biSize = sizeof(m_header);
        m_header.biWidth = h.biWidth;
        // The output is always described as bottom-up, 32 bits a pixel, whatever sign the
        // request's height has. At 1920 by 1080 that makes 8294400 bytes, which is also the step
        // Seek counts in.
        m_header.biHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        m_header.biPlanes = 1;
        m_header.biBitCount = 32;
        m_header.biCompression = BI_RGB;
        m_header.biSizeImage = static_cast<DWORD>(m_header.biWidth) * m_header.biHeight * 4;
    }
    // All faces share one reference count, and IUnknown leads to the same pointer whichever face
    // is asked, since the stream face passes its queries back here.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        // The writer may also take the frames as a stream whose position counts frames.
        if (out && IsEqualIID(iid, IID_IStream)) {
            *out = &m_stream;
            AddRef();
            return S_OK;
        }
        // This identifier gets the same pointer as INkVideoStream, not an object of its own.
        if (out && IsEqualIID(iid, kIID_VideoFrameSource)) {
            *out = static_cast<INkVideoStream*>(this);
            AddRef();
            return S_OK;
        }
        return Answer(iid, out, IID_INkVideoStream);
    }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override
    {
        // Worked out from whole frames, so it can be shorter than the range asked for. At 25
        // frames a second, 4100000 units hold 10 frames and the answer is 4000000.
        return NkFio_Put(length, static_cast<int64_t>(floor(m_count / m_rate * 1e7 + 0.5)));
    }

    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFrameRate(double* rate) override { return NkFio_Put(rate, m_rate); }
    HRESULT STDMETHODCALLTYPE GetFrameCount(int64_t* count) override { return NkFio_Put(count, m_count); }
    HRESULT STDMETHODCALLTYPE GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat,
                                        uint32_t capacity2, uint32_t* size2) override
    {
        // Both sizes are reported before the buffers are looked at, so a caller can ask with null
        // buffers first and come back with enough room.
        if (size)
            *size = sizeof(m_header);
        if (size2)
            *size2 = 64;
        if (header) {
            if (capacity < sizeof(m_header))
                return E_INVALIDARG;
            memcpy(header, &m_header, sizeof(m_header));
        }
        if (videoFormat) {
            if (capacity2 < 64)
                return E_INVALIDARG;
            memcpy(videoFormat, &m_timing, 64);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                       const void** videoFormat, int64_t* outIndex, uint32_t, void*) override;
    // The source holds at most one frame of the engine, so the argument isn't needed. A second
    // call finds m_entry null and does nothing.
    HRESULT STDMETHODCALLTYPE ReleaseFrame(void* pixels) override
    {
        if (m_entry) {
            VideoEngine_ReleaseProjectFrame(m_project, 0, m_entry);
            m_entry = nullptr;
        }
        (void)pixels;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
    // Frames are delivered at full size only; any other scale is turned down with S_FALSE, which
    // still counts as success.
    HRESULT STDMETHODCALLTYPE SetPreviewScale(double scale) override { return scale == 1.0 ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetPreviewScale(double* scale) override { return NkFio_Put(scale, 1.0); }

private:
    static constexpr IID kIID_VideoFrameSource = {0x0852055C, 0x9167, 0x41FA, {0xAA, 0xC9, 0x78, 0xDE, 0x81, 0x4E, 0x7D, 0xE7}};

    // The IStream face: reads give nothing; seeking moves the current frame, a frame's bytes a step.
    class CStreamFace final : public IStream {
    public:
        // A member of its owner with no count of its own: references taken on it keep the whole
        // source alive, and it must not be deleted by itself.
        explicit CStreamFace(CRenderVideoSource* owner) : m_owner(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return m_owner->QueryInterface(iid, out); }
        ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return m_owner->Release(); }
        HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override
        {
            if (read)
                *read = 0;
            return S_OK;
        }
        // Moves in whole frames. With frames of 8294400 bytes, a move of 16588800 from the current
        // place goes two frames on, and the remainder of an uneven move is dropped.
        HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
        {
            if (origin > STREAM_SEEK_END)
                return STG_E_INVALIDFUNCTION;
            const int64_t frameBytes = m_owner->m_header.biSizeImage ? m_owner->m_header.biSizeImage : 1;
            const int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? m_owner->m_current : m_owner->m_count;
            m_owner->m_current = base + move.QuadPart / frameBytes;
            if (position)
                position->QuadPart = static_cast<ULONGLONG>(m_owner->m_current * frameBytes);
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

    private:
        CRenderVideoSource* m_owner;
    };

    tPROJECT* m_project;
    double m_rate;
    int64_t m_first, m_count;
    // Seek starts from this, and GetFrame leaves it one past the frame it was asked for. GetFrame
    // itself goes by its index argument.
    int64_t m_current = 0;
    tVIDEOFORMATDESC m_timing;
    BITMAPINFOHEADER m_header;
    // The engine's frame behind the pixels last handed out; it has to go back through
    // ReleaseFrame.
    tFRAMECACHEENTRY* m_entry = nullptr;
    // Holds a converted frame. The pointer given out stays good until the next conversion, as
    // ReleaseFrame doesn't touch it.
    std::vector<uint8_t> m_scaled;
    CStreamFace m_stream{this};
};

// The header and timing pointers lead into this object, so the caller must not free them. Pixels
// taken straight from the engine last until ReleaseFrame or the next valid GetFrame.
HRESULT CRenderVideoSource::GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                     const void** videoFormat, int64_t* outIndex, uint32_t, void*)
{
    if (pixels)
        *pixels = nullptr;
    if (format)
        *format = &m_header;
    if (videoFormat)
        *videoFormat = &m_timing;
    if (outIndex)
        *outIndex = index;
    if (index < 0 || index >= m_count)
        return E_INVALIDARG;
    // The previous frame goes back first, because the render call below stores a new entry over
    // m_entry.
    ReleaseFrame(nullptr);
    BITMAPINFOHEADER* dib = nullptr;
    void* bits = nullptr;
    int32_t stride = 0;
    uint32_t error = 0;
    // The index counts from the start of the range: with m_first at 250, index 10 renders project
    // frame 260.
    const NKRESULT hr = VideoEngine_RenderProjectFrame(m_project, m_first + index, 0, &dib, &bits, &stride, &m_entry,
                                                       &error, 0, nullptr, 0, 0, -1);
    if (NK_FAILED(hr))
        return hr;
    // Nothing shows at this time: a black frame.
    m_current = index + 1;
    // A success code other than NK_S_OK is handled like a missing picture. The caller gets S_FALSE
    // and null pixels, and any entry the engine gave is returned.
    if (hr != NK_S_OK || !dib || !bits) {
        ReleaseFrame(nullptr);
        return S_FALSE;
    }
    const int32_t w = m_header.biWidth, h = m_header.biHeight;
    const int32_t sh = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
    // The engine's frame already matches the header, so its pixels are passed on without a copy
    // and m_entry stays held for them.
    if (dib->biWidth == w && sh == h && dib->biBitCount == 32 && dib->biHeight > 0) {
        VideoPreview_ShowRenderProgress(m_first + index, 0, dib, bits);
        if (pixels)
            *pixels = bits;
        return S_OK;
    }
    // A frame of another size or row order (a preview scale left on the context): nearest pixels
    // into the output's size, bottom-up.
    m_scaled.resize(static_cast<size_t>(w) * h * 4);
    const int32_t bpp = dib->biBitCount / 8;
    // Row order is taken from the sign of biHeight, so only the stride's size matters here.
    // Without a stride, rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits and take 16
    // bytes.
    const int32_t srcStride = stride ? (stride < 0 ? -stride : stride) : ((dib->biWidth * dib->biBitCount + 31) / 32) * 4;
    for (int32_t y = 0; y < h; ++y) {
        // Scaling 540 rows to 1080, output row 1079 gives 539.5 and takes source row 539, still
        // inside the picture. The product is formed in 64 bits so that it can't overflow.
        int32_t sy = static_cast<int32_t>(static_cast<int64_t>(y) * sh / h);
        // A top-down source is counted from its other end, which puts its last row first as the
        // bottom-up output needs.
        if (dib->biHeight < 0)
            sy = sh - 1 - sy;
        const uint8_t* row = static_cast<const uint8_t*>(bits) + static_cast<size_t>(sy) * srcStride;
        uint8_t* d = m_scaled.data() + static_cast<size_t>(y) * w * 4;
        for (int32_t x = 0; x < w; ++x, d += 4) {
            const uint8_t* s = row + static_cast<size_t>(static_cast<int64_t>(x) * dib->biWidth / w) * bpp;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            // The fourth byte is set rather than copied, since a 24-bit source has none.
            d[3] = 255;
        }
    }
    // Only now can the engine's frame go, as the loops above read from its pixels.
    ReleaseFrame(nullptr);
    VideoPreview_ShowRenderProgress(m_first + index, 0, &m_header, m_scaled.data());
    if (pixels)
        *pixels = m_scaled.data();
    return S_OK;
}

} // namespace

// mix goes in and out: passing the same variable for several outputs lets them share one
// rendering. Only the channel count is compared, so the caller must pass a mix of the same strip
// and range.
NKRESULT RenderAudioSource_Create(tPROJECT* project, const tRENDERREQUEST* r, const tRENDEROUTPUT* o,
                                  CRenderMix** mix, IUnknown** out)
{
    if (!out || !r || !mix)
        return NK_E_POINTER;
    *out = nullptr;
    const uint16_t ch = r->audioFormat.Format.nChannels;
    const int32_t strip = o ? o->nStrip : -1;
    // The mixer renders a strip in two channels, or the master in its six; a mono file takes one
    // speaker of them or left and right mixed.
    uint16_t channels = 2;
    // A six-channel file of the master gets 6. A mono file in master mode 2 gets 6 with mask 4 but
    // 2 with mask 3, which names no single speaker. A strip above 0 is always mixed in 2.
    if (strip <= 0 && (ch == 6 || (ch == 1 && r->nMasterMode == 2 && o && SingleChannel(o->dwChannelMask) >= 0)))
        channels = 6;
    // Only the caller's reference is dropped; sources made earlier keep the old mix alive through
    // their own.
    if (*mix && (*mix)->channels != channels) {
        (*mix)->Release();
        *mix = nullptr;
    }
    // The new mix stays with the caller even if the source below can't be made, and is given up
    // through RenderMix_Release.
    if (!*mix) {
        *mix = new (std::nothrow) CRenderMix(project, r, strip, channels);
        if (!*mix)
            return NK_E_OUTOFMEMORY;
    }
    *out = new (std::nothrow) CRenderAudioSource(r, o, *mix);
    return *out ? NK_S_OK : NK_E_OUTOFMEMORY;
}

NKRESULT RenderAudioSource_BeginRender(IUnknown* source, int overlap)
{
    INkAudioStream* a = nullptr;
    if (!source || FAILED(source->QueryInterface(IID_INkAudioStream, reinterpret_cast<void**>(&a))) || !a)
        return NK_E_INVALIDARG;
    // The cast holds only for sources made by RenderAudioSource_Create; another object offering
    // the same interface must not be passed in.
    const NKRESULT hr = static_cast<CRenderAudioSource*>(a)->BeginRender(overlap != 0);
    a->Release();
    return hr;
}

// Nothing is rendered yet; each frame is made when GetFrame asks for it.
NKRESULT RenderVideoSource_Create(tPROJECT* project, const tRENDERREQUEST* request, IUnknown** out)
{
    if (!out)
        return NK_E_POINTER;
    *out = new (std::nothrow) CRenderVideoSource(project, request);
    return *out ? NK_S_OK : NK_E_OUTOFMEMORY;
}
