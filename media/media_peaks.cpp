// Building the peaks of audio streams: one worker thread takes the builds in turn; a finished build
// becomes the stream's peaks on the user-interface thread the next time the stream is asked.
#include "media/media.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <string.h>
#include <thread>
#include <vector>

#include "include/media.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "nkfileio.h"
#include "nkpeaks.h"

namespace {

// Reads a stream's frames as interleaved 16-bit samples.
class CStreamPeakSource final : public INkPeakSource {
public:
    CStreamPeakSource(INkAudioStream* stream, const WAVEFORMATEX& format, int64_t frames)
        : m_stream(stream), m_format(format), m_frames(frames)
    {
        m_stream->AddRef();
        m_float = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
        if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22) {
            const WAVEFORMATEXTENSIBLE& x = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
            m_float = x.SubFormat.Data1 == WAVE_FORMAT_IEEE_FLOAT;
        }
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown)
            return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = --m_refs;
        if (n == 0)
            delete this;
        return (ULONG)n;
    }

    HRESULT STDMETHODCALLTYPE GetFormat(int32_t* channels, int64_t* frames) override
    {
        if (channels)
            *channels = m_format.nChannels;
        if (frames)
            *frames = m_frames;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Read(int64_t first, int16_t* out, int32_t count, int32_t* read) override
    {
        if (read)
            *read = 0;
        const int bytes = m_format.wBitsPerSample / 8;
        const int channels = m_format.nChannels;
        if (!out || count < 0 || channels < 1 || (bytes != 1 && bytes != 2 && bytes != 3 && bytes != 4))
            return E_INVALIDARG;
        const uint32_t align = m_format.nBlockAlign ? m_format.nBlockAlign : (uint32_t)(bytes * channels);
        if (align < (uint32_t)(bytes * channels))
            return E_INVALIDARG;
        std::vector<uint8_t> raw;
        try {
            raw.resize((size_t)count * align);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        int32_t got = 0;
        const HRESULT hr = m_stream->ReadSamples(first, raw.data(), count, &got);
        if (FAILED(hr))
            return hr;
        if (got < 0 || got > count)
            got = 0;
        for (int32_t f = 0; f < got; ++f) {
            const uint8_t* frame = &raw[(size_t)f * align];
            for (int c = 0; c < channels; ++c) {
                const uint8_t* p = frame + c * bytes;
                int v;
                if (m_float && bytes == 4) {
                    float x;
                    memcpy(&x, p, 4);
                    x = x > 1.0f ? 1.0f : x < -1.0f ? -1.0f : x;
                    v = (int)(x * 32767.0f);
                } else if (bytes == 1) {
                    v = ((int)p[0] - 128) << 8;
                } else if (bytes == 2) {
                    v = (int16_t)(p[0] | (p[1] << 8));
                } else if (bytes == 3) {
                    v = (int16_t)(p[1] | (p[2] << 8));
                } else {
                    v = (int16_t)(p[2] | (p[3] << 8));
                }
                out[(size_t)f * channels + c] = (int16_t)v;
            }
        }
        if (read)
            *read = got;
        return got < count ? S_FALSE : S_OK;
    }

private:
    ~CStreamPeakSource() { m_stream->Release(); }

    std::atomic<LONG> m_refs{1};
    INkAudioStream* m_stream;
    WAVEFORMATEX m_format;
    int64_t m_frames;
    bool m_float = false;
};

struct tPEAKJOB {
    INkAudioPeaks* peaks;
    std::atomic<int> state{0};   // 0 queued, 1 running, 2 done
    HRESULT result = S_OK;
};

// The worker lives as long as the process; its state is never destroyed, so no exit order matters.
struct tPEAKWORKER {
    std::mutex lock;
    std::condition_variable wake, finished;
    std::deque<tPEAKJOB*> queue;
    bool started = false;
};

tPEAKWORKER& Worker()
{
    static tPEAKWORKER* w = new tPEAKWORKER;
    return *w;
}

void WorkerLoop()
{
    tPEAKWORKER& w = Worker();
    for (;;) {
        tPEAKJOB* job;
        {
            std::unique_lock<std::mutex> hold(w.lock);
            w.wake.wait(hold, [&] { return !w.queue.empty(); });
            job = w.queue.front();
            w.queue.pop_front();
            job->state.store(1, std::memory_order_relaxed);
        }
        const HRESULT hr = job->peaks->Build();
        {
            std::lock_guard<std::mutex> hold(w.lock);
            job->result = hr;
            job->state.store(2, std::memory_order_release);
        }
        w.finished.notify_all();
        // Waveforms are drawn again.
        App_OrChanges(&g_PendingChanges, 0x40);
    }
}

bool Queue(tPEAKJOB* job)
{
    tPEAKWORKER& w = Worker();
    std::lock_guard<std::mutex> hold(w.lock);
    if (!w.started) {
        try {
            std::thread(WorkerLoop).detach();
        } catch (...) {
            return false;
        }
        w.started = true;
    }
    w.queue.push_back(job);
    w.wake.notify_one();
    return true;
}

// Takes a job off the queue, or cancels it and waits while it runs.
void Unqueue(tPEAKJOB* job)
{
    tPEAKWORKER& w = Worker();
    std::unique_lock<std::mutex> hold(w.lock);
    for (auto it = w.queue.begin(); it != w.queue.end(); ++it)
        if (*it == job) {
            w.queue.erase(it);
            return;
        }
    if (job->state.load(std::memory_order_relaxed) == 1) {
        job->peaks->Cancel();
        w.finished.wait(hold, [&] { return job->state.load(std::memory_order_relaxed) == 2; });
    }
}

void FreeJob(tPEAKJOB* job)
{
    job->peaks->Release();
    delete job;
}

bool StreamOnline(const tMEDIASTREAM* s)
{
    return s && s->nType == MEDIASTREAM_AUDIO && s->audio.pInterface && s->audio.pFormat
           && !(s->pMedia && (s->pMedia->dwFlags & MEDIAF_OFFLINE));
}

} // namespace

int Stream_StartPeakBuilding(tMEDIASTREAM* s)
{
    if (!s || s->nType != MEDIASTREAM_AUDIO)
        return 1;
    if (s->audio.pPeaks)
        return 0;
    if (tPEAKJOB* job = static_cast<tPEAKJOB*>(s->audio.pPeakJob)) {
        if (job->state.load(std::memory_order_acquire) != 2)
            return 0;
        // The finished build becomes the stream's.
        s->audio.pPeakJob = nullptr;
        if (SUCCEEDED(job->result)) {
            s->audio.pPeaks = job->peaks;
            job->peaks->AddRef();
        } else {
            s->audio.bPeaksUnavailable = 1;
        }
        FreeJob(job);
        return s->audio.pPeaks ? 0 : 1;
    }
    if (s->audio.bPeaksUnavailable)
        return 1;
    if (!StreamOnline(s)) {
        s->audio.bPeaksUnavailable = 1;
        return 1;
    }
    CStreamPeakSource* source = new (std::nothrow)
        CStreamPeakSource(s->audio.pInterface, *s->audio.pFormat, s->audio.nSampleCount);
    if (!source) {
        s->audio.bPeaksUnavailable = 1;
        return 1;
    }
    INkAudioPeaks* peaks = nullptr;
    const HRESULT hr = NkAudioPeak_CreateInstance(source, 0, &peaks);
    source->Release();
    tPEAKJOB* job = SUCCEEDED(hr) ? new (std::nothrow) tPEAKJOB : nullptr;
    if (!job) {
        if (peaks)
            peaks->Release();
        s->audio.bPeaksUnavailable = 1;
        return 1;
    }
    job->peaks = peaks;
    if (!Queue(job)) {
        FreeJob(job);
        s->audio.bPeaksUnavailable = 1;
        return 1;
    }
    s->audio.pPeakJob = job;
    return 0;
}

void Stream_StopPeaks(tMEDIASTREAM* s, int unavailable, int deletePeaks)
{
    if (!s || s->nType != MEDIASTREAM_AUDIO)
        return;
    if (tPEAKJOB* job = static_cast<tPEAKJOB*>(s->audio.pPeakJob)) {
        s->audio.pPeakJob = nullptr;
        Unqueue(job);
        FreeJob(job);
    }
    if (deletePeaks && s->audio.pPeaks) {
        static_cast<IUnknown*>(s->audio.pPeaks)->Release();
        s->audio.pPeaks = nullptr;
    }
    s->audio.bPeaksUnavailable = unavailable ? 1 : 0;
}

void Media_DiscardPeaks(tMEDIA* media)
{
    for (int32_t i = 0; media && i < Media_GetStreamCount(media); ++i)
        Stream_StopPeaks(Media_GetStream(media, i), 0, 1);
}

int Stream_GetPeakColumns(tMEDIASTREAM* s, int64_t first, int64_t count, int16_t* out, int columns)
{
    if (!s || s->nType != MEDIASTREAM_AUDIO || !s->audio.pPeaks || !out || columns < 0)
        return -1;
    INkAudioPeaks* peaks = static_cast<INkAudioPeaks*>(s->audio.pPeaks);
    int32_t delivered = 0;
    if (FAILED(peaks->GetMinMax(first < 0 ? 0 : first, count, out, columns, &delivered)))
        return -1;
    return delivered;
}

void Media_BuildMissingPeaks(tMEDIA* media)
{
    if (!media || (media->dwFlags & MEDIAF_OFFLINE))
        return;
    for (int32_t i = 0; i < Media_GetStreamCount(media); ++i) {
        tMEDIASTREAM* s = Media_GetStream(media, i);
        if (s && s->nType == MEDIASTREAM_AUDIO && !s->audio.pPeaks && !(s->dwFlags & STREAMF_UNUSABLE))
            Stream_StartPeakBuilding(s);
    }
}

bool Media_WantsPeaksOnArrival()
{
    return g_Prefs.drawWaveforms && !g_Prefs.buildPeaksVisibleOnly;
}
