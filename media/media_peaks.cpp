// Building the peaks of audio streams: each build is a job of the application's queue (its progress
// and "Building peaks for" in the status bar), or without one a job of a worker thread of its own; a
// finished build becomes the stream's peaks on the user-interface thread the next time it is asked. The
// kernel's peaks object keeps them in a peak file beside the media and reads that file instead of
// the samples when it still holds for them.
#include "media/media.h"
#include "media/media_frame.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <math.h>
#include <mutex>
#include <new>
#include <string.h>
#include <thread>
#include <vector>

#include "include/jobs.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "model/app_state.h"
#include "nkfileio.h"
#include "nkpeaks.h"
#include "framework/jobs.h"
#include "resources/media_res.h"
#include "nksync.h"

namespace {

constexpr uint32_t kPeakReadBytes = 98304;   // one read of a level measure without peaks

// The streams' formats are plain: what a reader delivers is PCM or float, never a sub-format.
bool IsPcm16(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && f.wBitsPerSample == 16 && f.nBlockAlign == 2 * f.nChannels;
}

bool IsFloat(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
}

// The file a media's samples come from: its own, or a subclip's parent; none for generated media,
// sequences and files being recorded.
bool SourceFile(const tMEDIA* m, wchar_t* path)
{
    path[0] = 0;
    if (!m || (m->dwFlags & (MEDIAF_RECORDING | MEDIAF_GENERATED | MEDIAF_IMAGESEQUENCE)))
        return false;
    if (!MetaPath_IsMeta(m->szPath)) {
        if (wcslen(m->szPath) >= MAX_PATH)
            return false;
        wcscpy(path, m->szPath);
        return true;
    }
    tMETADESC d;
    if (MetaPath_Parse(m->szPath, &d) != NK_S_OK || d.nKind != METAKIND_SUBCLIP || MetaPath_IsMeta(d.szPayload))
        return false;
    wcscpy(path, d.szPayload);
    return true;
}

// Reads a stream's frames as interleaved 16-bit samples: 16-bit files straight from the file with
// large reads, everything else through the stream's reader.
class CStreamPeakSource final : public INkPeakSource {
public:
    CStreamPeakSource(INkAudioStream* stream, const WAVEFORMATEX& format, int64_t frames, const wchar_t* file)
        : m_stream(stream), m_format(format), m_frames(frames)
    {
        m_stream->AddRef();
        m_float = IsFloat(format);
        m_direct16 = IsPcm16(format);
        if (file)
            wcsncpy(m_file, file, MAX_PATH - 1);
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

    HRESULT STDMETHODCALLTYPE GetIdentity(tNKPEAKIDENTITY* identity) override
    {
        if (!identity)
            return E_POINTER;
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!m_file[0] || !GetFileAttributesExW(m_file, GetFileExInfoStandard, &data))
            return S_FALSE;
        identity->nFileBytes = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
        identity->nFileTime = ((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Read(int64_t first, int16_t* out, int32_t count, int32_t* read) override
    {
        if (read)
            *read = 0;
        if (!out || count < 0 || first < 0)
            return E_INVALIDARG;
        if (m_direct16) {
            const HRESULT hr = ReadDirect(first, out, count, read);
            if (hr != S_FALSE || (read && *read))
                return hr;
        }
        return ReadConverted(first, out, count, read);
    }

private:
    ~CStreamPeakSource()
    {
        if (m_handle)
            m_stream->ReleaseFileHandle(m_handle);
        m_stream->Release();
    }

    // The samples as stored in the file, read into the caller's buffer. S_FALSE with nothing read
    // when the stream offers no direct access.
    HRESULT ReadDirect(int64_t first, int16_t* out, int32_t count, int32_t* read)
    {
        {
            std::lock_guard<CSrwLock> hold(m_lock);
            if (!m_asked) {
                m_asked = true;
                HANDLE h = nullptr;
                if (SUCCEEDED(m_stream->GetFileAccess(&h, &m_offset, &m_bytes)) && h && h != INVALID_HANDLE_VALUE)
                    m_handle = h;
                else
                    m_direct16 = false;
            }
        }
        if (!m_handle)
            return S_FALSE;
        const int64_t align = m_format.nBlockAlign;
        const int64_t available = m_bytes / align - first;
        int64_t frames = count < available ? count : available;
        if (frames <= 0)
            return S_FALSE;
        uint8_t* to = reinterpret_cast<uint8_t*>(out);
        int64_t done = 0;
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!event)
            return S_FALSE;
        while (done < frames * align) {
            const int64_t at = m_offset + first * align + done;
            const int64_t left = frames * align - done;
            const DWORD want = left > (1 << 24) ? (1u << 24) : (DWORD)left;
            OVERLAPPED o = {};
            o.Offset = (DWORD)at;
            o.OffsetHigh = (DWORD)(at >> 32);
            o.hEvent = event;
            DWORD got = 0;
            if (!ReadFile(m_handle, to + done, want, &got, &o)) {
                if (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(m_handle, &o, &got, TRUE))
                    break;
            }
            if (got == 0)
                break;
            done += got;
        }
        CloseHandle(event);
        const int32_t whole = (int32_t)(done / align);
        if (read)
            *read = whole;
        return whole < count ? S_FALSE : S_OK;
    }

    HRESULT ReadConverted(int64_t first, int16_t* out, int32_t count, int32_t* read)
    {
        const int bytes = m_format.wBitsPerSample / 8;
        const int channels = m_format.nChannels;
        if (channels < 1 || (bytes != 1 && bytes != 2 && bytes != 3 && bytes != 4))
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

    std::atomic<LONG> m_refs{1};
    INkAudioStream* m_stream;
    WAVEFORMATEX m_format;
    int64_t m_frames;
    wchar_t m_file[MAX_PATH] = {};
    bool m_float = false;
    std::atomic<bool> m_direct16{false};
    CSrwLock m_lock;
    bool m_asked = false;
    HANDLE m_handle = nullptr;
    int64_t m_offset = 0, m_bytes = 0;
};

struct tPEAKJOB {
    INkAudioPeaks* peaks;
    std::atomic<int> state{0};   // 0 queued, 1 running, 2 done
    HRESULT result = S_OK;
    // Held by the stream and, while it waits on the application's job queue, by that job.
    std::atomic<int> refs{1};
    bool dropped = false;        // the stream let go before the build began (under the worker's lock)
};

// The worker lives as long as the process; its state is never destroyed, so no exit order matters.
struct tPEAKWORKER {
    CSrwLock lock;
    CSrwCondition wake, finished;
    std::deque<tPEAKJOB*> queue;
    bool started = false;
};

tPEAKWORKER& Worker()
{
    static tPEAKWORKER* w = new tPEAKWORKER;
    return *w;
}

void FreeJob(tPEAKJOB* job)
{
    if (--job->refs > 0)
        return;
    job->peaks->Release();
    delete job;
}

// The build itself, on whichever thread runs it; the job's state tells the user-interface thread.
HRESULT RunBuild(tPEAKJOB* job, INkPeakProgress* progress)
{
    tPEAKWORKER& w = Worker();
    {
        std::unique_lock<CSrwLock> hold(w.lock);
        if (job->dropped) {
            job->result = NK_E_CANCELLED;
            job->state.store(2, std::memory_order_release);
            hold.unlock();
            w.finished.notify_all();
            return NK_E_CANCELLED;
        }
        job->state.store(1, std::memory_order_relaxed);
    }
    const HRESULT hr = job->peaks->Build(NKPEAK_BUILD_16BIT, progress);
    {
        std::lock_guard<CSrwLock> hold(w.lock);
        job->result = hr;
        job->state.store(2, std::memory_order_release);
    }
    w.finished.notify_all();
    // Waveforms are drawn again.
    App_OrChanges(&g_PendingChanges, 0x40);
    return hr;
}

void WorkerLoop()
{
    tPEAKWORKER& w = Worker();
    for (;;) {
        tPEAKJOB* job;
        {
            std::unique_lock<CSrwLock> hold(w.lock);
            w.wake.wait(hold, [&] { return !w.queue.empty(); });
            job = w.queue.front();
            w.queue.pop_front();
            // Off the queue and not yet built: a stop from now on waits for it.
            job->state.store(1, std::memory_order_relaxed);
        }
        RunBuild(job, nullptr);
    }
}

bool Queue(tPEAKJOB* job)
{
    tPEAKWORKER& w = Worker();
    std::lock_guard<CSrwLock> hold(w.lock);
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
    std::unique_lock<CSrwLock> hold(w.lock);
    for (auto it = w.queue.begin(); it != w.queue.end(); ++it)
        if (*it == job) {
            w.queue.erase(it);
            return;
        }
    // One on the application's queue that has not begun never will.
    job->dropped = true;
    if (job->state.load(std::memory_order_relaxed) == 1) {
        job->peaks->Cancel();
        w.finished.wait(hold, [&] { return job->state.load(std::memory_order_relaxed) == 2; });
    }
}

// ---- The build as a job of the application's queue: its progress and text in the status bar ----

struct tPEAKBGJOB {
    tBGFILEJOB file;   // the media's file: its name is in the texts
    tPEAKJOB* peak;
    HRESULT built;     // the build's result, for the text
};

// The progress of a build as the job's percent; a cancelled job stops the build.
class CPeakJobProgress final : public INkPeakProgress {
public:
    explicit CPeakJobProgress(tBGJOB* job) : m_job(job) {}
    void Begin(int64_t total) override { m_scale = total > 0 ? 100.0 / static_cast<double>(total) : 0.0; }
    int Progress(int64_t done) override
    {
        const tMEDIASERVICES* sv = Media_GetServices();
        const int percent = std::min(100, static_cast<int>(static_cast<double>(done) * m_scale));
        if (percent != m_percent && sv->pfnSetJobProgress) {
            m_percent = percent;
            sv->pfnSetJobProgress(m_job, percent);
        }
        const bool cancelled = (m_job->flags & JOBF_CANCEL) || (sv->pfnIsJobCancelled && sv->pfnIsJobCancelled(m_job));
        return cancelled ? 0 : 1;
    }
    void End(HRESULT result) override
    {
        const tMEDIASERVICES* sv = Media_GetServices();
        if (SUCCEEDED(result) && m_percent != 100 && sv->pfnSetJobProgress)
            sv->pfnSetJobProgress(m_job, 100);
    }

private:
    tBGJOB* m_job;
    double m_scale = 0.0;
    int m_percent = -1;
};

NKRESULT PeakJobRun(tBGJOB* head, int phase)
{
    tPEAKBGJOB* job = reinterpret_cast<tPEAKBGJOB*>(head);
    if (phase != 0) {
        // The stream takes the build the next time it is asked; a failure stays on the stream.
        App_OrChanges(&g_PendingChanges, 0x40);
        return NK_S_OK;
    }
    if (!job->peak)
        return NK_E_CANCELLED;
    tPEAKJOB* peak = job->peak;
    job->peak = nullptr;
    HRESULT hr;
    if (head->flags & JOBF_DISPOSED) {
        // Dropped as the program closes: not built, and no failure.
        {
            std::lock_guard<CSrwLock> hold(Worker().lock);
            peak->dropped = true;
        }
        RunBuild(peak, nullptr);
        hr = NK_S_FALSE;
    } else {
        CPeakJobProgress progress(head);
        hr = RunBuild(peak, &progress);
        const tMEDIASERVICES* sv = Media_GetServices();
        if (FAILED(hr) && ((head->flags & JOBF_CANCEL) || (sv->pfnIsJobCancelled && sv->pfnIsJobCancelled(head))))
            hr = NK_E_CANCELLED;
        // Dropped while it ran: no failure either.
        if (FAILED(hr) && (head->flags & JOBF_DISPOSED))
            hr = NK_S_FALSE;
    }
    job->built = hr;
    // The job's hold ends with its body: the queue may free a job without completing it.
    FreeJob(peak);
    return hr;
}

void PeakJobText(tBGJOB* head, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return;
    buffer[0] = 0;
    const wchar_t* name = Job_GetFileName(head);
    wchar_t format[128] = L"";
    const HRESULT built = reinterpret_cast<tPEAKBGJOB*>(head)->built;
    if (NK_FAILED(built)) {
        Media_LoadString(IDS_PEAKS_BUILD_FAILED, format, 128);
        Media_FormatText(buffer, capacity, format, static_cast<unsigned>(built), name ? name : L"");
    } else {
        Media_LoadString(IDS_PEAKS_BUILDING, format, 128);
        Media_FormatText(buffer, capacity, format, name ? name : L"");
    }
}

// Puts the build on the application's job queue when there is one; false leaves it to the worker.
bool QueueOnJobQueue(tPEAKJOB* job, const tMEDIA* media)
{
    const tMEDIASERVICES* sv = Media_GetServices();
    if (!sv->pfnCreateJob || !sv->pfnQueueJob)
        return false;
    tPEAKBGJOB* bg = reinterpret_cast<tPEAKBGJOB*>(sv->pfnCreateJob(sizeof(tPEAKBGJOB)));
    if (!bg)
        return false;
    bg->file.head.run = PeakJobRun;
    bg->file.head.text = PeakJobText;
    // Not modal, and its failure is the stream's to keep: no box.
    bg->file.head.flags =
        (bg->file.head.flags & ~(JOBF_MODAL | JOBF_REPORT)) | JOBF_NAMEDFILE | JOBF_QUIET | JOBF_DISPOSABLE;
    bg->built = S_OK;
    wchar_t file[MAX_PATH] = L"";
    if (!SourceFile(media, file) && media && wcslen(media->szPath) < MAX_PATH)
        wcscpy(file, media->szPath);
    wcscpy(bg->file.path, file);
    bg->peak = job;
    ++job->refs;
    if (NK_FAILED(sv->pfnQueueJob(&bg->file.head))) {
        --job->refs;
        if (sv->pfnFreeJob)
            sv->pfnFreeJob(&bg->file.head);
        return false;
    }
    return true;
}

bool StreamOnline(const tMEDIASTREAM* s)
{
    return s && s->nType == MEDIASTREAM_AUDIO && s->audio.pInterface && s->audio.pFormat
           && !(s->pMedia && (s->pMedia->dwFlags & MEDIAF_OFFLINE));
}

INkAudioPeaks* PeaksOf(const tMEDIASTREAM* s)
{
    return s && s->nType == MEDIASTREAM_AUDIO ? static_cast<INkAudioPeaks*>(s->audio.pPeaks) : nullptr;
}

// Deletes a stream's peaks object (its source goes with it).
void DeletePeaks(tMEDIASTREAM* s)
{
    if (INkAudioPeaks* peaks = PeaksOf(s)) {
        peaks->Release();
        s->audio.pPeaks = nullptr;
    }
}

bool CanOpen(const wchar_t* path)
{
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

// The largest magnitude of the samples of a stretch read through the stream itself, full scale 1.
bool MeasureSamples(INkAudioStream* stream, const WAVEFORMATEX& f, int64_t first, int64_t count, double* level)
{
    const int bytes = f.wBitsPerSample / 8;
    const uint32_t align = f.nBlockAlign;
    if (!stream || f.nChannels < 1 || align < (uint32_t)(bytes * f.nChannels) || (bytes < 1 || bytes > 4))
        return false;
    const bool isFloat = IsFloat(f) && bytes == 4;
    const int32_t frames = (int32_t)(kPeakReadBytes / align) > 0 ? (int32_t)(kPeakReadBytes / align) : 1;
    std::vector<uint8_t> buffer;
    try {
        buffer.resize((size_t)frames * align);
    } catch (...) {
        return false;
    }
    double best = 0.0;
    *level = 0.0;
    for (int64_t at = first; at < first + count;) {
        const int32_t want = (int32_t)(first + count - at < frames ? first + count - at : frames);
        int32_t got = 0;
        if (FAILED(stream->ReadSamples(at, buffer.data(), want, &got)) || got <= 0)
            break;
        for (int32_t i = 0; i < got; ++i)
            for (int c = 0; c < f.nChannels; ++c) {
                const uint8_t* p = &buffer[(size_t)i * align + c * bytes];
                double v;
                if (isFloat) {
                    float x;
                    memcpy(&x, p, 4);
                    v = fabs(x);
                } else if (bytes == 1) {
                    v = fabs(((int)p[0] - 128) / 128.0);
                } else if (bytes == 2) {
                    v = fabs((int16_t)(p[0] | (p[1] << 8)) / 32768.0);
                } else if (bytes == 3) {
                    const int32_t x = (int32_t)((uint32_t)p[0] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 24) >> 8;
                    v = fabs(x / 8388608.0);
                } else {
                    int32_t x;
                    memcpy(&x, p, 4);
                    v = fabs(x / 2147483648.0);
                }
                if (v > best)
                    best = v;
            }
        at += got;
    }
    *level = best;
    return true;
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
    if (!StreamOnline(s) || g_Prefs.normalPeakRatio < 0.0f) {
        s->audio.bPeaksUnavailable = 1;
        return 1;
    }
    wchar_t name[MEDIA_PATH_CHARS] = L"", file[MAX_PATH] = L"";
    const bool files = SourceFile(s->pMedia, file) && s->pMedia &&
                       Media_GetName(s->pMedia, name, MEDIA_PATH_CHARS, 2) >= 0 && name[0];
    CStreamPeakSource* source = new (std::nothrow)
        CStreamPeakSource(s->audio.pInterface, *s->audio.pFormat, s->audio.nSampleCount, files ? file : nullptr);
    if (!source) {
        s->audio.bPeaksUnavailable = 1;
        return 1;
    }
    NkAudioPeak_SetFallbackFolder(g_Prefs.tempFolder);
    INkAudioPeaks* peaks = nullptr;
    const HRESULT hr = NkAudioPeak_CreateInstance(source, files ? name : nullptr, 0, g_Prefs.normalPeakRatio,
                                                  g_Prefs.superPeakRatio, files ? 1 : 0, &peaks);
    source->Release();
    tPEAKJOB* job = SUCCEEDED(hr) ? new (std::nothrow) tPEAKJOB : nullptr;
    if (!job) {
        if (peaks)
            peaks->Release();
        s->audio.bPeaksUnavailable = 1;
        return 1;
    }
    job->peaks = peaks;
    if (!QueueOnJobQueue(job, s->pMedia) && !Queue(job)) {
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
    if (INkAudioPeaks* peaks = PeaksOf(s)) {
        wchar_t path[MAX_PATH] = L"";
        // Peaks whose file is gone from disk go too; the others only let go of their file.
        if (deletePeaks || (peaks->GetFilePath(path, MAX_PATH) == S_OK && !CanOpen(path)))
            DeletePeaks(s);
        else
            peaks->CloseFile();
    }
    s->audio.bPeaksUnavailable = unavailable ? 1 : 0;
}

void Media_DiscardPeaks(tMEDIA* media)
{
    for (int32_t i = 0; media && i < Media_GetStreamCount(media); ++i) {
        tMEDIASTREAM* s = Media_GetStream(media, i);
        if (!s || s->nType != MEDIASTREAM_AUDIO)
            continue;
        if (s->audio.pPeakJob) {
            // A build still running lets go first; what it wrote goes with the rest.
            Stream_StopPeaks(s, 0, 1);
        }
        wchar_t path[MAX_PATH] = L"";
        if (INkAudioPeaks* peaks = PeaksOf(s)) {
            if (peaks->GetFilePath(path, MAX_PATH) != S_OK)
                path[0] = 0;
            DeletePeaks(s);
        }
        if (path[0])
            DeleteFileW(path);
        // A file written beside the media by another run is not to be read again either.
        wchar_t name[MEDIA_PATH_CHARS] = L"", beside[MAX_PATH], fallback[MAX_PATH];
        if (Media_GetName(media, name, MEDIA_PATH_CHARS, 2) >= 0 &&
            NkAudioPeak_GetFilePaths(name, beside, fallback) == S_OK) {
            DeleteFileW(beside);
            if (fallback[0])
                DeleteFileW(fallback);
        }
        s->audio.bPeaksUnavailable = 0;
    }
}

int Stream_GetPeakColumns(tMEDIASTREAM* s, int64_t first, int64_t count, int16_t* out, int columns)
{
    INkAudioPeaks* peaks = PeaksOf(s);
    if (!peaks || !out || columns < 0)
        return -1;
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
    // A run without a window draws no waveform: its peaks would only cost a pass over the media.
    return g_Prefs.drawWaveforms && !g_Prefs.buildPeaksVisibleOnly && !(g_AppFlags & APPF_NOWINDOW);
}

int Media_AllPeaksReady(tMEDIA* media)
{
    for (int32_t i = 0; media && i < Media_GetStreamCount(media); ++i) {
        tMEDIASTREAM* s = Media_GetStream(media, i);
        if (!s || s->nType != MEDIASTREAM_AUDIO)
            continue;
        // A build that finished is taken over here.
        if (!s->audio.pPeaks && s->audio.pPeakJob)
            Stream_StartPeakBuilding(s);
        INkAudioPeaks* peaks = PeaksOf(s);
        if (!peaks || peaks->IsReady() != S_OK)
            return 0;
    }
    return 1;
}

NKRESULT Media_RefreshPeaks(tMEDIA* media)
{
    for (int32_t i = 0; media && i < Media_GetStreamCount(media); ++i) {
        INkAudioPeaks* peaks = PeaksOf(Media_GetStream(media, i));
        if (!peaks)
            continue;
        const HRESULT hr = peaks->Refresh();
        if (FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

bool Stream_PeaksReadFromFile(const tMEDIASTREAM* s)
{
    INkAudioPeaks* peaks = PeaksOf(s);
    return peaks && peaks->WasReadFromFile() == S_OK;
}

NKRESULT Stream_GetPeakFilePath(const tMEDIASTREAM* s, wchar_t* buffer, int32_t capacity)
{
    if (!buffer || capacity < 1)
        return NK_E_INVALIDARG;
    buffer[0] = 0;
    INkAudioPeaks* peaks = PeaksOf(s);
    return peaks ? peaks->GetFilePath(buffer, capacity) : NK_S_FALSE;
}

bool MediaPool_AnyMissingPeaks()
{
    tMEDIAPOOL* pool = MediaPool_GetAppPool();
    if (!pool || !pool->bTree)
        return false;
    for (tMEDIAPOOLNODE* n = MediaPool_First(pool); n && n != MediaPool_EndNode(pool); n = MediaPoolIter_Next(pool, n)) {
        const tMEDIA* m = n->pMedia;
        if (!m || (m->dwFlags & MEDIAF_OFFLINE))
            continue;
        for (int32_t i = 0; i < Media_GetStreamCount(m); ++i) {
            const tMEDIASTREAM* s = Media_GetStream(m, i);
            if (s && s->nType == MEDIASTREAM_AUDIO && !(s->dwFlags & STREAMF_UNUSABLE) && !s->audio.pPeaks &&
                !s->audio.pPeakJob)
                return true;
        }
    }
    return false;
}

NKRESULT Stream_MeasurePeak(tMEDIASTREAM* s, int64_t first, int64_t count, double* level)
{
    if (!level)
        return NK_E_POINTER;
    *level = 0.0;
    if (!s || s->nType != MEDIASTREAM_AUDIO || !s->audio.pFormat || first < 0 || count < 0)
        return NK_E_INVALIDARG;
    if (count == 0)
        return NK_S_OK;
    if (INkAudioPeaks* peaks = PeaksOf(s)) {
        const int32_t ch = s->audio.pFormat->nChannels;
        std::vector<int16_t> cell((size_t)(ch > 0 ? ch : 1) * 2);
        int32_t got = 0;
        if (peaks->IsReady() == S_OK && SUCCEEDED(peaks->GetMinMax(first, count, cell.data(), 1, &got)) && got == 1) {
            int best = 0;
            for (int32_t c = 0; c < ch; ++c)
                best = std::max({best, -(int)cell[(size_t)c * 2], (int)cell[(size_t)c * 2 + 1]});
            *level = best / 32768.0;
            return NK_S_OK;
        }
    }
    INkAudioStream* stream = nullptr;
    if (NK_FAILED(Stream_GetAudioInterface(s, &stream)))
        return NK_E_FAIL;
    const WAVEFORMATEX f = *s->audio.pFormat;
    const bool measured = MeasureSamples(stream, f, first, count, level);
    stream->Release();
    return measured ? NK_S_OK : NK_E_FAIL;
}

NKRESULT Take_GetPeakLevel(const tTAKE* take, double rateFactor, double* level)
{
    if (!level)
        return NK_E_POINTER;
    *level = 1.0;
    tMEDIASTREAM* s = Take_FindMediaStream(take, MEDIASTREAM_AUDIO);
    if (!s || !s->audio.pFormat || !s->audio.pFormat->nSamplesPerSec)
        return NK_E_FAIL;
    const uint32_t rate = s->audio.pFormat->nSamplesPerSec;
    const int64_t first = (int64_t)((double)Media_TimeToSamples(take->nOffset, rate) * rateFactor);
    int64_t count = (int64_t)((double)Media_TimeToSamples(take->nLength, rate) * rateFactor);
    if (s->audio.nSampleCount > 0 && first + count > s->audio.nSampleCount)
        count = s->audio.nSampleCount - first;
    if (first < 0 || count <= 0)
        return NK_S_OK;
    double measured = 0.0;
    const NKRESULT hr = Stream_MeasurePeak(s, first, count, &measured);
    if (NK_FAILED(hr))
        return hr;
    // Nothing above silence leaves full scale: a gain from it changes nothing.
    if (measured > 0.0)
        *level = measured;
    return NK_S_OK;
}
