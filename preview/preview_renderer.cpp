/*
 * Runs the video preview on a thread of its own: the interface's methods queue commands, and Loop
 * takes them one by one to play, build, show a frame, stop or pause. Draw turns a time into a
 * frame number, gets the picture from the render callback, the play-ahead or a media source, and
 * Show sends it to an external device or paints it into the window. Init must succeed before
 * frames are drawn. Separate locks guard the queue, shared settings such as the display options,
 * and the position sources; results go back as posted window messages.
 */
#include "preview/preview_renderer.h"

#include "nkvideohost.h"

#include "preview/play_ahead.h"
#include "preview/preview_display.h"
#include "preview/video_device.h"

#include "include/prefs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "nkdib.h"
#include "nkvideo.h"
#include "nkfileio.h"
#include "persist/undo_buffer.h"
#include "transport/transport.h"
#include "video/frame_cache.h"
#include "video/video_cache.h"
#include "video/video_pixels.h"
#include "video/video_engine.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <deque>
#include <new>
#include <string>
#include <vector>

namespace {

// A null entry is not asked: without pfnIsActiveRenderer a renderer may draw at any time, and
// without pfnHasCacheRoom BuildLoop does not stop for lack of room.
tPREVIEWRENDERERHOOKS g_Hooks;

// How long a caller waits for the thread to take a command it waits for, and the destroy for the
// thread to end (the tests shorten it).
constexpr DWORD kDoneTimeoutMs = 10000;
std::atomic<DWORD> g_WaitLimitMs{kDoneTimeoutMs};
// Threads that had not ended when their renderer was destroyed, and renderers not yet freed.
std::atomic<int32_t> g_Abandoned{0};
std::atomic<int32_t> g_Live{0};

// Times are in units of 100 ns. The small addition makes up for rounding in TimeOf: at 29.97,
// frame 1 starts at 333667, which multiplies back to 0.999999999 and would otherwise be cut to
// frame 0.
int64_t FrameOf(int64_t t, double r)
{
    return static_cast<int64_t>(static_cast<double>(t) * 1e-7 * r + 0.00001);
}

// The start time of frame n, rounded to the nearest unit, so that FrameOf gives n back. The rate
// must not be 0.
int64_t TimeOf(int64_t n, double r)
{
    return static_cast<int64_t>(static_cast<double>(n) / r * 1e7 + 0.5);
}

// Holds the critical section to the end of the scope, early returns included. The same thread may
// nest these on one section; Draw relies on that when it calls Show with m_lock held.
class CCritical {
public:
    explicit CCritical(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(cs); }
    ~CCritical() { LeaveCriticalSection(m_cs); }

private:
    CRITICAL_SECTION* m_cs;
};

class CVideoPreviewRenderer final : public INkAXVideoPreview {
public:
    CVideoPreviewRenderer()
    {
        InitializeCriticalSection(&m_lock);
        InitializeCriticalSection(&m_queueLock);
        // A constructor cannot report a failure, so Init checks this handle together with the
        // events it creates.
        m_positionLock = CreateMutexW(nullptr, FALSE, nullptr);
        g_Live.fetch_add(1, std::memory_order_relaxed);
    }
    // The thread has ended, or is the one freeing the renderer.
    ~CVideoPreviewRenderer()
    {
        if (m_thread)
            CloseHandle(m_thread);
        CloseDisplay();
        for (HANDLE h : {m_queueEvent, m_wakeEvent, m_doneEvent, m_positionLock})
            if (h)
                CloseHandle(h);
        if (m_source)
            m_source->Release();
        DeleteCriticalSection(&m_queueLock);
        DeleteCriticalSection(&m_lock);
        g_Live.fetch_sub(1, std::memory_order_relaxed);
    }

    // The last reference went: the thread is told to end and waited for as long as a command is.
    // A thread that does not end in that time (a frame that never finishes) is reported and left
    // the renderer, which it frees when it ends; it draws nothing more and calls nobody back.
    void Destroy()
    {
        if (m_thread) {
            // This command passes even a paused queue and goes in front of the waiting ones; its
            // arrival also ends a running PlayLoop or BuildLoop after the current frame.
            Queue(PREVIEWCMD_EXIT);
            if (WaitForSingleObject(m_thread, g_WaitLimitMs.load()) != WAIT_OBJECT_0) {
                // Set before the hand-over below, so that a render returning late finds it and
                // skips Show.
                m_abandoned = true;
                g_Abandoned.fetch_add(1, std::memory_order_relaxed);
                wchar_t text[128];
                std::swprintf(text, 128, L"Tovin video preview: the renderer's thread %lu did not end within %lu ms\n",
                         GetThreadId(m_thread), g_WaitLimitMs.load());
                OutputDebugStringW(text);
                // Both sides add to m_ends, and the one that comes second frees. If the thread
                // ended just after the wait timed out, the count is already 1 and the renderer is
                // deleted here.
                if (m_ends.fetch_add(1) == 0)
                    return;   // the thread frees the renderer
            }
        }
        delete this;
    }

    // IUnknown: only the renderer's own interface.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid != IID_INkAXVideoPreview)
            return E_NOINTERFACE;
        AddRef();
        *out = static_cast<INkAXVideoPreview*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local, since Destroy may have deleted the object. The last
        // release can block for as long as the wait limit.
        const LONG n = InterlockedDecrement(&m_refs);
        if (n == 0)
            Destroy();
        return static_cast<ULONG>(n);
    }

    HRESULT STDMETHODCALLTYPE Init(HWND window, const tVIDEOPREVIEWINIT* init) override
    {
        // Stays false on each failing path below, so that the methods that check it return E_FAIL.
        m_initialised = false;
        if (!init || !init->header)
            return E_INVALIDARG;
        // The queue event is manual-reset, and Take resets it under the queue lock. The other two
        // reset themselves when a wait is satisfied.
        if (!m_queueEvent)
            m_queueEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!m_wakeEvent)
            m_wakeEvent = CreateEventW(nullptr, FALSE, TRUE, nullptr);
        if (!m_doneEvent)
            m_doneEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!m_queueEvent || !m_wakeEvent || !m_doneEvent || !m_positionLock)
            return E_OUTOFMEMORY;
        // An open display is refused; CloseDisplay must have run before another Init.
        if (m_displayOpen)
            return E_INVALIDARG;
        m_rate = init->rate > 0 ? init->rate : 25.0;
        m_format = init->format ? *init->format : tVIDEOFORMATDESC{};
        m_render = init->render;
        m_releaseFrame = init->release;
        m_context = init->context;
        SetSource(&m_positionA, init->positionA);
        SetSource(&m_positionB, init->positionB);
        HRESULT hr = MakeConversion(init->header);
        if (FAILED(hr)) {
            CloseDisplay();
            return hr;
        }
        m_displayOpen = true;
        m_window = window;
        // Started after the fields it reads are set, and kept for the renderer's life: a later
        // Init finds it running.
        if (!m_thread) {
            m_thread = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
            if (!m_thread) {
                CloseDisplay();
                return E_OUTOFMEMORY;
            }
        }
        m_initialised = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Play() override
    {
        // Leaving source mode may wait for the thread. A play still in the queue is then replaced,
        // so no second run follows the first.
        SetMode(1);
        Remove(PREVIEWCMD_PLAY);
        Queue(PREVIEWCMD_PLAY);
        return S_OK;
    }
    // Waits until the thread has handled the command. The queue runs in order, so frames asked for
    // earlier are done by then, unless the wait times out.
    HRESULT STDMETHODCALLTYPE Stop() override { return QueueAndWait(PREVIEWCMD_STOP); }
    HRESULT STDMETHODCALLTYPE Sync() override
    {
        if (!m_initialised)
            return E_FAIL;
        // A paused thread gets no commands, so there is nothing to wait for.
        if (m_state == PREVIEWCMD_PAUSE)
            return S_FALSE;
        return QueueAndWait(PREVIEWCMD_SYNC);
    }
    HRESULT STDMETHODCALLTYPE Seek(int64_t) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ShowFrame(int64_t time) override
    {
        if (!m_initialised)
            return E_FAIL;
        // While scrubbing, only the newest frame matters: one still waiting is dropped, while one
        // being drawn is finished.
        Remove(PREVIEWCMD_SHOWFRAME);
        int64_t snapshot;
        {
            CCritical lock(&m_lock);
            snapshot = m_snapshot;
        }
        // A snapshot asked for before this call is of this frame.
        Queue(PREVIEWCMD_SHOWFRAME, time, snapshot);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Pause() override
    {
        if (!m_initialised)
            return E_FAIL;
        if (m_state == PREVIEWCMD_PAUSE) {
            // A second pause replaces what was remembered, so the resume after it starts nothing.
            m_saved = tVIDEOPREVIEWCMD{PREVIEWCMD_PAUSE, 0, 0, 0};
            return S_OK;
        }
        return QueueAndWait(PREVIEWCMD_PAUSE);
    }
    HRESULT STDMETHODCALLTYPE Resume() override
    {
        if (!m_initialised)
            return E_FAIL;
        const tVIDEOPREVIEWCMD c = m_saved;
        m_saved = tVIDEOPREVIEWCMD{};
        // Must come before the command is issued again: while the state is still paused, Queue
        // would store it instead of running it.
        m_state = PREVIEWCMD_RESUMED;
        switch (c.code) {
        case PREVIEWCMD_PLAY: return Play();
        case PREVIEWCMD_SEEK: return Seek(c.arg1);
        case PREVIEWCMD_SHOWFRAME: return ShowFrame(c.arg1);
        case PREVIEWCMD_STOP: return Stop();
        case PREVIEWCMD_PLAYSOURCE: return PlaySource();
        case PREVIEWCMD_FRAMENOTICE:
            // Takes apart the 64-bit value that PostFrameNotice put together from its halves.
            return PostFrameNotice(static_cast<int32_t>(c.arg1), static_cast<int32_t>(c.arg1 >> 32));
        case PREVIEWCMD_STOPSOURCE: return StopSource();
        default: return S_OK;
        }
    }
    HRESULT STDMETHODCALLTYPE BuildRange(int64_t start, int64_t length, double rate) override
    {
        SetMode(1);
        Remove(PREVIEWCMD_BUILDRANGE);
        Queue(PREVIEWCMD_BUILDRANGE, start, length, rate);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMediaSource(IUnknown* source) override
    {
        if (!source) {
            // Back to engine mode before the reader is released. Draw holds the same lock while it
            // uses the reader, so it cannot go in the middle of a frame.
            SetMode(1);
            CCritical lock(&m_lock);
            if (m_source)
                m_source->Release();
            m_source = nullptr;
            return S_OK;
        }
        INkVideoStream* reader = nullptr;
        const HRESULT hr = source->QueryInterface(IID_INkVideoStream, reinterpret_cast<void**>(&reader));
        {
            CCritical lock(&m_lock);
            if (m_source)
                m_source->Release();
            m_source = SUCCEEDED(hr) ? reader : nullptr;
            m_sourceRate = 1.0;
            // A rate of 0 marks a source without one: Draw then shows its frame 0 for every time,
            // and PlayLoop paces at 15.
            if (m_source && FAILED(m_source->GetFrameRate(&m_sourceRate)))
                m_sourceRate = 0;
        }
        // Switched even when the query failed; with no reader, source mode draws nothing.
        SetMode(0);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE PlaySource() override
    {
        SetMode(0);
        Remove(PREVIEWCMD_PLAYSOURCE);
        Queue(PREVIEWCMD_PLAYSOURCE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE StopSource() override
    {
        // Source playback must have ended before the mode changes, because the thread reads the
        // mode to choose its clock and its pictures.
        QueueAndWait(PREVIEWCMD_STOPSOURCE);
        return SetMode(1);
    }
    HRESULT STDMETHODCALLTYPE SyncSource() override
    {
        if (!m_initialised)
            return E_FAIL;
        if (m_state == PREVIEWCMD_PAUSE)
            return S_FALSE;
        return QueueAndWait(PREVIEWCMD_SYNCSOURCE);
    }
    HRESULT STDMETHODCALLTYPE PostFrameNotice(int32_t low, int32_t high) override
    {
        if (!m_initialised)
            return E_FAIL;
        Remove(PREVIEWCMD_FRAMENOTICE);
        // The low half goes through an unsigned type so that its sign does not spread: low -1 and
        // high 1 give 0x1FFFFFFFF.
        Queue(PREVIEWCMD_FRAMENOTICE, (static_cast<int64_t>(high) << 32) | static_cast<uint32_t>(low));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSourcePositionSource(IPlayPositionSource* source) override
    {
        // Position reads the clock under this mutex, so the old source is not released during a
        // call to it.
        WaitForSingleObject(m_positionLock, INFINITE);
        SetSource(&m_positionB, source);
        ReleaseMutex(m_positionLock);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFormat(const BITMAPINFOHEADER* header, const tVIDEOFORMATDESC* format) override
    {
        // Lets the thread finish what is queued first, because the conversion picture it draws
        // through is freed and made anew below.
        if (m_mode)
            Sync();
        else
            SyncSource();
        if (format)
            m_format = *format;
        {
            CCritical lock(&m_lock);
            m_floatOutput = header && header->biCompression == NKPIXEL_FLOAT_FOURCC;
        }
        const HRESULT hr = MakeConversion(header);
        if (FAILED(hr))
            CloseDisplay();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetFrameRate(double rate) override
    {
        m_rate = rate;
        m_format.dFrameRate = rate;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOutputRect(const RECT* rect, int32_t) override
    {
        if (rect)
            m_outputRect = *rect;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetWindow(HWND window) override
    {
        m_window = window;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPositionSource(IPlayPositionSource* source) override
    {
        WaitForSingleObject(m_positionLock, INFINITE);
        SetSource(&m_positionA, source);
        ReleaseMutex(m_positionLock);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRates(double rates[2]) override
    {
        if (!rates)
            return E_POINTER;
        double rate;
        {
            CCritical lock(&m_lock);
            rate = RateInEffect();
        }
        rates[0] = rates[1] = rate;
        if (m_state == PREVIEWCMD_PLAY) {
            WaitForSingleObject(m_positionLock, INFINITE);
            // Averages the last 32 steps at most; their order in the ring does not matter. A mean
            // of 400000 units is 0.04 s, so 25 frames a second.
            const int32_t k = std::min<int32_t>(m_intervalCount, 32);
            if (k > 0) {
                int64_t sum = 0;
                for (int32_t i = 0; i < k; ++i)
                    sum += m_intervals[i];
                const double m = static_cast<double>(sum) / k;
                if (m * 1e-7 > 0.0001)
                    rates[1] = 1.0 / (m * 1e-7);
            }
            ReleaseMutex(m_positionLock);
            // A measured rate within 0.2 of the nominal one is reported as nominal: at 25, a
            // measured 24.9 reads as 25 and 24.5 stays.
            if (rates[1] + 0.2 > rate)
                rates[1] = rate;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsIdle() override { return m_drawing ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetLastFrameTime(int32_t halves[2]) override
    {
        // Read once, so that both halves belong to the same time even if the thread stores a new
        // one meanwhile.
        const int64_t t = m_lastFrameTime;
        halves[0] = static_cast<int32_t>(t);
        halves[1] = static_cast<int32_t>(t >> 32);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMode(int32_t engine) override
    {
        if ((engine != 0) == m_mode)
            return S_OK;
        // Drains the queue in the old mode before switching. The mode changes whatever this
        // returns, a timeout included.
        const HRESULT hr = m_mode ? Sync() : SyncSource();
        m_mode = engine != 0;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetPlayRange(int32_t loop, int64_t start, int64_t length) override
    {
        CCritical lock(&m_lock);
        // A negative start or length keeps the stored one, so the loop can be turned on or off
        // without giving the range again.
        if (start >= 0)
            m_rangeStart = start;
        if (length >= 0)
            m_rangeLength = length;
        m_loop = loop != 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFrameCallback(PFNPREVIEWFRAME callback, void* context) override
    {
        CCritical lock(&m_lock);
        m_callback = callback;
        m_callbackContext = callback ? context : nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetDisplayOption(int32_t option, int32_t on, const void* data, uint32_t size) override
    {
        CCritical lock(&m_lock);
        const int32_t* v = static_cast<const int32_t*>(data);
        switch (option) {
        case PREVIEWOPT_GRID: m_grid = on != 0; return S_OK;
        case PREVIEWOPT_SAFEAREAS: m_safeAreas = on != 0; return S_OK;
        case PREVIEWOPT_CHANNEL:
            // The data is two 32-bit values, hence the 8 bytes. Switching on with missing or short
            // data changes nothing and still returns S_OK.
            if (on && v && size >= 8) {
                m_channel = v[0];
                m_grey = v[1] != 0;
            } else if (!on) {
                m_channel = -1;
                m_grey = false;
            }
            return S_OK;
        case PREVIEWOPT_HISTOGRAM:
            if (on && v && size >= 8)
                m_histogram = v[1];
            else if (!on)
                m_histogram = 0;
            return S_OK;
        default: return E_NOTIMPL;
        }
    }
    HRESULT STDMETHODCALLTYPE RequestSnapshot(int32_t kind, const wchar_t* path) override
    {
        // Draws nothing itself: the next ShowFrame carries the request along, and that frame
        // answers it. Kind 0 withdraws a request, 1 is the clipboard, and 2 to 4 need a path. A
        // newer request replaces an unanswered one.
        if (kind < 0 || kind > 4)
            return E_INVALIDARG;
        if (kind >= 2 && (!path || !*path))
            return E_POINTER;
        CCritical lock(&m_lock);
        m_snapshot = kind;
        m_snapshotPath = kind >= 2 ? path : L"";
        return S_OK;
    }

private:
    static void SetSource(IPlayPositionSource** slot, IPlayPositionSource* source)
    {
        // The new source gets its reference before the old one loses its own, so setting the same
        // object again cannot free it.
        if (source)
            source->AddRef();
        if (*slot)
            (*slot)->Release();
        *slot = source;
    }

    HRESULT MakeConversion(const BITMAPINFOHEADER* header)
    {
        // No header means no conversion picture, which is not an error; frames are then shown in
        // their own layout and nothing is played ahead.
        FrameDib_Free(m_conversion);
        m_conversion = nullptr;
        if (!header)
            return S_OK;
        // A negative height marks a top-down picture; the size needs its absolute value.
        const int32_t h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
        m_conversion = FrameDib_Alloc(28, header->biWidth, h);
        return m_conversion ? S_OK : E_OUTOFMEMORY;
    }

    void CloseDisplay()
    {
        // The events, the thread and the window handle stay, so that Init can open the display
        // again.
        SetSource(&m_positionA, nullptr);
        SetSource(&m_positionB, nullptr);
        FrameDib_Free(m_conversion);
        m_conversion = nullptr;
        m_displayOpen = false;
    }

    // The rate frames are paced at (the caller holds the renderer lock).
    double RateInEffect() const
    {
        // The engine's rate falls back to 25, while a source's rate may be 0 and the callers have
        // to provide for it.
        if (m_mode)
            return m_rate > 0 ? m_rate : 25.0;
        return m_sourceRate;
    }

    // ---- The queue ----
    void Queue(int32_t code, int64_t a = 0, int64_t b = 0, double rate = 0)
    {
        const tVIDEOPREVIEWCMD c = {code, a, b, rate};
        if (m_state == PREVIEWCMD_PAUSE && code != PREVIEWCMD_EXIT) {
            // Paused: nothing runs; the last command is remembered for the resume.
            if (code != PREVIEWCMD_SYNC && code != PREVIEWCMD_SYNCSOURCE && code != PREVIEWCMD_RESUMED)
                m_saved = c;
            return;
        }
        {
            CCritical lock(&m_queueLock);
            // The exit goes ahead of the commands still waiting, so the thread does not work
            // through them first.
            if (code == PREVIEWCMD_EXIT)
                m_queue.push_front(c);
            else
                m_queue.push_back(c);
        }
        // Set after the command is in the queue: the thread that wakes finds it there. The wake
        // event cuts short PlayLoop's wait for the next frame.
        SetEvent(m_queueEvent);
        SetEvent(m_wakeEvent);
        // A command that starts a run takes its own wake signal back, which would otherwise end
        // the first frame wait of that run early.
        if (code == PREVIEWCMD_PLAY || code == PREVIEWCMD_PLAYSOURCE || code == PREVIEWCMD_BUILDRANGE)
            ResetEvent(m_wakeEvent);
    }
    HRESULT QueueAndWait(int32_t code)
    {
        // While paused, Queue stores or drops the command and the thread would not answer, so
        // waiting would run into the limit.
        if (m_state == PREVIEWCMD_PAUSE) {
            Queue(code);
            return S_OK;
        }
        if (!m_thread) {
            Queue(code);
            return S_OK;
        }
        // Clears a signal left over from an earlier wait that timed out, which would otherwise end
        // this wait before its command was handled.
        ResetEvent(m_doneEvent);
        Queue(code);
        // A frame that never finishes rendering does not hold the caller for ever.
        return WaitForSingleObject(m_doneEvent, g_WaitLimitMs.load()) == WAIT_OBJECT_0 ? S_OK
                                                                                : HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    }
    void Remove(int32_t code)
    {
        // Takes out commands that still wait; the one the thread is carrying out is not affected.
        CCritical lock(&m_queueLock);
        m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                     [&](const tVIDEOPREVIEWCMD& c) { return c.code == code; }),
                      m_queue.end());
    }
    // PlayLoop and BuildLoop ask this between frames and return to Loop as soon as a command
    // waits.
    bool Waiting()
    {
        CCritical lock(&m_queueLock);
        return !m_queue.empty();
    }
    bool Take(tVIDEOPREVIEWCMD* c)
    {
        CCritical lock(&m_queueLock);
        // Reset under the lock, and even when commands remain: Loop calls again before it waits. A
        // command pushed after this sets the event again, so its wake is not lost.
        ResetEvent(m_queueEvent);
        if (m_queue.empty())
            return false;
        *c = m_queue.front();
        m_queue.pop_front();
        return true;
    }

    // ---- The thread ----
    static DWORD WINAPI ThreadMain(void* self)
    {
        auto* r = static_cast<CVideoPreviewRenderer*>(self);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        r->Loop();
        CoUninitialize();
        // A renderer destroyed while its thread would not end is the thread's to free.
        if (r->m_ends.fetch_add(1) == 1)
            delete r;
        return 0;
    }

    void Post(UINT message, WPARAM w, LPARAM l)
    {
        if (m_window)
            PostMessageW(m_window, message, w, l);
    }

    void PostFrameTime(int64_t t)
    {
        // Stored before the message is posted, because the message itself carries no time;
        // GetLastFrameTime gives it.
        m_lastFrameTime = t;
        Post(PREVIEWMSG_FRAMETIME, 0, 0);
    }

    void Loop()
    {
        for (;;) {
            tVIDEOPREVIEWCMD c;
            if (!Take(&c)) {
                DWORD wait = INFINITE;
                if (m_aheadDue) {
                    // The signed difference stays right when the tick count wraps: due at 5 and
                    // now at 0xFFFFFFF0 leaves 21 ms.
                    const int32_t left = static_cast<int32_t>(m_aheadDue - GetTickCount());
                    if (left <= 0) {
                        m_aheadDue = 0;
                        // Runs on an empty queue; the queue is then looked at again before the
                        // thread sleeps.
                        RenderAheadWhileStopped(m_aheadTime);
                        continue;
                    }
                    wait = static_cast<DWORD>(left);
                }
                WaitForSingleObject(m_queueEvent, wait);
                continue;
            }
            // These end the rest on a still frame, so frames ahead that are still due are dropped.
            // Other commands leave them due.
            if (c.code == PREVIEWCMD_PLAY || c.code == PREVIEWCMD_PLAYSOURCE || c.code == PREVIEWCMD_BUILDRANGE ||
                c.code == PREVIEWCMD_EXIT)
                m_aheadDue = 0;
            switch (c.code) {
            case PREVIEWCMD_PLAY:
            case PREVIEWCMD_PLAYSOURCE:
                // A new run: plug-ins that faulted in the last one are given another chance.
                NkVideoFx_ForgetFaults();
                // The device shows the first frame of the run again for its preroll.
                m_repeatNext.store(1);
                m_state = c.code;
                Post(PREVIEWMSG_PLAYSTATE, 0, 1);
                // When this fails, the run goes on and Draw renders each frame itself.
                OpenPlayAhead();
                PlayLoop();
                m_aheadMisses = 0;
                break;
            case PREVIEWCMD_BUILDRANGE:
                m_state = c.code;
                BuildLoop(c.arg1, c.arg2, c.rate);
                break;
            case PREVIEWCMD_SEEK:
            case PREVIEWCMD_FRAMENOTICE:
                PostFrameTime(c.arg1);
                break;
            case PREVIEWCMD_SHOWFRAME:
                // While this thread sleeps, further ShowFrame calls replace each other in the
                // queue, so a fast scrub comes down to its newest frame.
                if (g_Prefs.videoSeekScrubUpdateInterval)
                    Sleep(g_Prefs.videoSeekScrubUpdateInterval);
                PostFrameTime(c.arg1);
                // Armed for this one frame, and only if a request was pending when ShowFrame was
                // called; frames of a run therefore leave requests alone.
                m_snapshotArmed = c.arg2 != 0;
                Draw(c.arg1);
                m_snapshotArmed = false;
                // Once the cursor rests (not on every step of a scrub), the frames after it.
                if (m_displayOpen) {
                    m_aheadTime = c.arg1;
                    // Setting the lowest bit keeps the value from being 0, which stands for
                    // nothing due; it moves the time by at most 1 ms. Each new frame shown starts
                    // the wait again.
                    m_aheadDue = (GetTickCount() + kAheadSettleMs) | 1;
                }
                break;
            case PREVIEWCMD_SYNC:
            case PREVIEWCMD_SYNCSOURCE:
                m_state = c.code;
                // Nothing else to do: reaching this command proves that those queued before it are
                // finished.
                SetEvent(m_doneEvent);
                break;
            case PREVIEWCMD_STOP:
            case PREVIEWCMD_STOPSOURCE:
                m_state = c.code;
                // Posted before the stopper wakes, so its queue holds the notice when Stop returns.
                Post(PREVIEWMSG_PLAYSTATE, 0, 0);
                SetEvent(m_doneEvent);
                break;
            case PREVIEWCMD_PAUSE:
            {
                // PlayLoop returns without changing m_state, so a pause that interrupted playback
                // still finds the play command here and Resume starts it again.
                const int32_t was = m_state;
                m_saved = tVIDEOPREVIEWCMD{was == PREVIEWCMD_PLAY || was == PREVIEWCMD_PLAYSOURCE ? was : 0, 0, 0, 0};
            }
                m_state = PREVIEWCMD_PAUSE;
                SetEvent(m_doneEvent);
                break;
            case PREVIEWCMD_EXIT:
                return;
            default:
                break;
            }
        }
    }

    int64_t Position()
    {
        // Without a source, or with one that leaves the value alone, time stands still at the last
        // frame.
        int64_t t = m_lastFrameTime.load();
        WaitForSingleObject(m_positionLock, INFINITE);
        IPlayPositionSource* s = m_mode ? m_positionA : m_positionB;
        if (s)
            s->GetPosition(&t);
        ReleaseMutex(m_positionLock);
        return t;
    }

    void PlayLoop()
    {
        double r;
        {
            CCritical lock(&m_lock);
            r = m_mode ? RateInEffect() : (m_sourceRate > 0 ? m_sourceRate : 15.0);
        }
        // One frame's length plus one unit, 400001 at 25, so that an advance of exactly one frame
        // does not count as late.
        const int64_t d = static_cast<int64_t>(1e7 / r) + 1;
        if (g_Prefs.videoRenderSeekSwait == 1234) {
            // Every frame in turn, as fast as they render.
            for (int64_t n = FrameOf(m_lastFrameTime, r); !Waiting(); ++n) {
                m_lastFrameTime = TimeOf(n, r);
                Draw(m_lastFrameTime);
            }
            return;
        }
        m_lastFrameTime = Position();
        for (int32_t i = 0;; ++i) {
            int64_t e = 0;
            bool wrapped = false;
            // The first pass draws nothing: it waits for the next frame boundary, or for a wake,
            // and drawing starts with the second.
            if (i > 0) {
                Draw(m_lastFrameTime, true);
                const int64_t now = Position();
                // The clock went back while the frame was drawn, as at the end of a loop; the wait
                // is then skipped and the new position taken at once.
                wrapped = now < m_lastFrameTime;
                e = now - m_lastFrameTime;
            }
            if (!wrapped) {
                // Drawing took longer than a frame: the next one is drawn without waiting, at the
                // clock's present position, and those in between are left out.
                if (e > d) {
                    if (r > 100)
                        Sleep(1);
                } else {
                    // The start of the next frame. At 25, a position of 1000000 lies in frame 2,
                    // so T is 1200000.
                    const int64_t T = TimeOf(FrameOf(m_lastFrameTime, r) + 1, r);
                    for (;;) {
                        const int64_t p = Position();
                        // The clock jumped back during the wait; T would lie too far ahead of it.
                        if (p < m_lastFrameTime) {
                            if (g_Prefs.videoRenderSeekSwait && g_Prefs.videoRenderSeekSwait != 1234)
                                Sleep(g_Prefs.videoRenderSeekSwait);
                            break;
                        }
                        if (p >= T)
                            break;
                        // Units of 100 ns to milliseconds: 200000 left gives 20. At least 1, so
                        // that the loop does not spin, and the clock is read again after each
                        // wait.
                        const DWORD ms = static_cast<DWORD>(std::max<int64_t>((T - p) / 10000, 1));
                        if (WaitForSingleObject(m_wakeEvent, ms) == WAIT_OBJECT_0 || Waiting())
                            break;
                    }
                }
            }
            const int64_t before = m_lastFrameTime;
            m_lastFrameTime = Position();
            // Backward jumps and repeated positions are left out, since they would falsify the
            // rate GetRates works out from these steps.
            if (m_lastFrameTime > before && i > 0) {
                WaitForSingleObject(m_positionLock, INFINITE);
                m_intervals[m_intervalCount % 32] = m_lastFrameTime - before;
                ++m_intervalCount;
                ReleaseMutex(m_positionLock);
            }
            if (Waiting())
                break;
        }
        // Until the next run has measured a step, GetRates finds none and reports the nominal
        // rate.
        m_intervalCount = 0;
    }

    void BuildLoop(int64_t start, int64_t length, double r)
    {
        if (r <= 0)
            r = RateInEffect();
        const int64_t f0 = FrameOf(start, r), f1 = FrameOf(start + length, r);
        int64_t f = f0;
        for (; f <= f1; ++f) {
            const int64_t t = TimeOf(f, r);
            // Asked before each frame, so building stops at the first one that would have no room.
            if (g_Hooks.pfnHasCacheRoom && !g_Hooks.pfnHasCacheRoom(t))
                break;
            m_lastFrameTime = t;
            Draw(t);
            // The first parameter is 0 for the first frame, 1 for the later ones and 2 for the
            // end; the second is the frame number.
            Post(PREVIEWMSG_RAMPREVIEW, f == f0 ? 0 : 1, static_cast<LPARAM>(static_cast<uint32_t>(f)));
            if (Waiting()) {
                // Keeps f one past the last frame drawn, as the loop's other exits do, so that the
                // message below can report f - 1.
                ++f;
                break;
            }
        }
        Post(PREVIEWMSG_RAMPREVIEW, 2, static_cast<LPARAM>(f - 1 > 0 ? static_cast<uint32_t>(f - 1) : 0));
    }

    // ---- Drawing ----
    void SetStatus(int32_t status)
    {
        if (status != m_status)
            m_status = status;
        Post(PREVIEWMSG_DISPLAYSTATUS, 0, status);
    }

    // The frame into the output rectangle of the window; a frame in another layout goes through the
    // conversion picture first.
    void Show(const BITMAPINFOHEADER* dib, const void* bits, int32_t stride, const uint32_t* fill, int64_t time,
              PFNPREVIEWFRAME callback, void* context, int delivered = 0)
    {
        // Without a window there is no device context, but the callback, the external device and
        // the snapshot are still served.
        HDC dc = m_window ? GetDC(m_window) : nullptr;
        RECT r = m_outputRect;
        if (dc && fill) {
            // The fill value holds red in its high byte, unlike a COLORREF: 0xFF0000 is red.
            const uint32_t c = *fill;
            HBRUSH brush = CreateSolidBrush(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        } else if (dib) {
            const BITMAPINFOHEADER* h = dib;
            const void* p = bits;
            tPIXVIEW src;
            // Rows without a special stride in plain 24 or 32 bits can be painted as they are;
            // other layouts go through the conversion picture.
            const bool direct = stride == 0 && (dib->biBitCount == 24 || dib->biBitCount == 32) &&
                                dib->biCompression == BI_RGB;
            int32_t channel, histogram;
            bool grey, grid, safeAreas;
            {
                CCritical lock(&m_lock);
                channel = m_channel;
                grey = m_grey;
                histogram = m_floatOutput ? 0 : m_histogram;
                grid = m_grid;
                safeAreas = m_safeAreas;
            }
            // Channel and histogram overwrite pixels, so they work on the conversion picture even
            // when the frame could be painted directly. The frame itself may be a cached one.
            const bool processed = channel >= 0 || histogram > 0;
            if ((!direct || processed) && m_conversion && PixView_FromDib(&src, dib, bits, stride)) {
                tPIXVIEW dst;
                PixView_FromDib(&dst, m_conversion, nullptr, 0);
                Pixels_Copy(&dst, nullptr, &src, nullptr);
                h = m_conversion;
                p = reinterpret_cast<const uint8_t*>(m_conversion) + m_conversion->biSize;
            }
            // The frame as it is goes to the callback (not one the device delivered itself); the
            // display options change only the picture.
            if (callback && !delivered)
                callback(context, h, p, 0, DeviceTakes(h, p, 0) ? 1 : 0, time);
            // Taken and cleared by the first picture shown in a run, whether or not a device takes
            // it; a plain fill leaves it set.
            const int repeat = m_repeatNext.exchange(0);
            int32_t status = PREVIEWSTATUS_PASSED;
            if (ToDevice(h, p, delivered, repeat, &status)) {
                if (dc)
                    ReleaseDC(m_window, dc);
                // On this path the display options have not been applied, so the snapshot holds
                // the frame as the device got it.
                TakeSnapshot(h, p);
                SetStatus(status);
                return;
            }
            if (delivered) {
                // Only the device can show what it delivered.
                if (dc)
                    ReleaseDC(m_window, dc);
                return;
            }
            bool drewHistogram = false;
            // If the conversion did not happen, h still points to the caller's frame, which must
            // not be changed, and the options are skipped.
            if (processed && h == m_conversion) {
                tPIXVIEW picture;
                PixView_FromDib(&picture, m_conversion, nullptr, 0);
                if (histogram > 0)
                    drewHistogram = PreviewDisplay_DrawHistogram(m_conversion, histogram);
                else
                    PreviewDisplay_IsolateChannel(&picture, channel, grey);
            }
            if (dc) {
                SetStretchBltMode(dc, COLORONCOLOR);
                StretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, h->biWidth,
                              std::abs(h->biHeight), p, reinterpret_cast<const BITMAPINFO*>(h), DIB_RGB_COLORS,
                              SRCCOPY);
                // Painted on the window after the picture, so grid and safe areas do not get into
                // snapshots. The histogram replaces the picture, and they would mean nothing over
                // it.
                if (!drewHistogram)
                    PreviewDisplay_DrawOverlays(dc, r, grid, safeAreas);
            }
            // Here the snapshot includes an isolated channel or the histogram.
            TakeSnapshot(h, p);
        }
        if (dc)
            ReleaseDC(m_window, dc);
        SetStatus(PREVIEWSTATUS_SHOWN);
    }

    // The frame to the current external device when the preview goes there and the device takes
    // it: a frame the device delivered itself (status 0), or one it can take as rendered with
    // edited frames recompressed (status 1), unless it has failed. The first frame of playback is
    // shown again for the preroll. True when it went, and the window is then not drawn.
    static bool Takes(tVIDEODEVICE* d, int delivered)
    {
        return !VideoDevice_HasFailed(d) &&
               (delivered || (VideoDevice_CanTakeRenderedFrames(d) && g_Prefs.recompressEditedFrames));
    }

    // Whether the frame would go on to the current external device.
    static bool DeviceTakes(const BITMAPINFOHEADER* h, const void* p, int delivered)
    {
        tVIDEODEVICE* d = LockDevice(h, p);
        if (!d)
            return false;
        const bool take = Takes(d, delivered);
        VideoDevice_Unlock(&g_VideoDeviceMgr, d);
        return take;
    }

    // The current external device, locked, when frames go to devices at all.
    static tVIDEODEVICE* LockDevice(const BITMAPINFOHEADER* h, const void* p)
    {
        return g_Prefs.refreshVideoDevices && h && p ? VideoDevice_LockCurrent(&g_VideoDeviceMgr) : nullptr;
    }

    bool ToDevice(const BITMAPINFOHEADER* h, const void* p, int delivered, int repeat, int32_t* status)
    {
        tVIDEODEVICE* d = LockDevice(h, p);
        if (!d)
            return false;
        const bool take = Takes(d, delivered);
        if (take) {
            double aspect;
            {
                CCritical lock(&m_lock);
                aspect = m_format.dPixelAspect;
            }
            aspect = aspect > 0 ? aspect : 1.0;
            *status = delivered ? PREVIEWSTATUS_DEVICE : PREVIEWSTATUS_PASSED;
            VideoDevice_ShowFrame(d, h, aspect, delivered, p, 0, repeat);
            // These come on top of the call above: a preroll count of 3 shows the first frame four
            // times. Without repeat the loop does not run.
            for (int32_t i = 0; repeat && i < g_Prefs.prerollCountForExternalVideoPlayback; ++i)
                VideoDevice_ShowFrame(d, h, aspect, delivered, p, 0, repeat);
        }
        VideoDevice_Unlock(&g_VideoDeviceMgr, d);
        return take;
    }

    // A pending snapshot request, answered with the frame being shown.
    void TakeSnapshot(const BITMAPINFOHEADER* h, const void* p)
    {
        int32_t kind;
        std::wstring path;
        if (!m_snapshotArmed)
            return;
        {
            CCritical lock(&m_lock);
            kind = m_snapshot;
            path = m_snapshotPath;
            // Cleared in the same locked step that reads it, so one request gives one snapshot.
            m_snapshot = 0;
        }
        if (!kind)
            return;
        const bool ok = kind == 1 ? CopyToClipboard(h, p) : SaveToFile(path, h, p, kind);
        wchar_t* copy = nullptr;
        if (ok && kind >= 2) {
            // The message is posted and read after this function has returned, so the path travels
            // in memory of its own. It is null for the clipboard, after a failure, or when the
            // allocation fails.
            copy = static_cast<wchar_t*>(CoTaskMemAlloc((path.size() + 1) * sizeof(wchar_t)));
            if (copy)
                wcscpy(copy, path.c_str());
        }
        Post(PREVIEWMSG_SNAPSHOT, ok ? 1 : 0, reinterpret_cast<LPARAM>(copy));
    }

    static bool CopyToClipboard(const BITMAPINFOHEADER* h, const void* p)
    {
        const int32_t height = std::abs(h->biHeight);
        // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which makes 16 bytes.
        const size_t stride = (static_cast<size_t>(h->biWidth) * h->biBitCount + 31) / 32 * 4;
        const size_t bytes = stride * height;
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + bytes);
        if (!memory)
            return false;
        auto* out = static_cast<BITMAPINFOHEADER*>(GlobalLock(memory));
        *out = *h;
        out->biSize = sizeof(BITMAPINFOHEADER);
        out->biCompression = BI_RGB;
        out->biSizeImage = static_cast<DWORD>(bytes);
        memcpy(out + 1, p, bytes);
        GlobalUnlock(memory);
        bool ok = false;
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            ok = SetClipboardData(CF_DIB, memory) != nullptr;
            CloseClipboard();
        }
        // Once SetClipboardData succeeds the system owns the memory, so it is freed here only if
        // that did not happen.
        if (!ok)
            GlobalFree(memory);
        return ok;
    }

    // Saves the frame at the display aspect when the preferences ask for it: kind 2 names the
    // encoder by the extension, 3 writes PNG and 4 JPEG whatever the name. A file that is open as
    // media is closed for the save and reopened.
    bool SaveToFile(const std::wstring& path, const BITMAPINFOHEADER* h, const void* p, int32_t kind)
    {
        const size_t dot = path.find_last_of(L'.');
        const bool jpeg = kind == 4 || (kind == 2 && dot != std::wstring::npos &&
                                        (_wcsicmp(path.c_str() + dot, L".jpg") == 0 ||
                                         _wcsicmp(path.c_str() + dot, L".jpeg") == 0));
        // A copy, since the frame's own header must stay as it is.
        BITMAPINFOHEADER header = *h;
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biCompression = BI_RGB;
        const BITMAPINFOHEADER* save = &header;
        const void* bits = p;
        BITMAPINFOHEADER* wide = nullptr;
        double aspect;
        {
            CCritical lock(&m_lock);
            aspect = m_format.dPixelAspect;
        }
        // Stretches the width alone: 640 pixels at an aspect of 1.5 become 960. An aspect that is
        // not positive counts as 1.
        const int32_t width = static_cast<int32_t>(h->biWidth * (aspect > 0 ? aspect : 1.0));
        if (g_Prefs.snapshotDisplayAspect && width != h->biWidth && width > 0 && width <= NKDIB_MAXSIDE) {
            tPIXVIEW src, dst;
            wide = NkDibCreate32(width, std::abs(h->biHeight));
            // If the wide picture cannot be made, the frame is saved at its own width instead of
            // failing.
            if (wide && PixView_FromDib(&src, &header, p, 0) && PixView_FromDib(&dst, wide, nullptr, 0)) {
                Pixels_Resample(&dst, &src);
                save = wide;
                bits = NkDibGetBits(wide);
            }
        }
        tMEDIA* media = nullptr;
        tMEDIAPOOL* pool = MediaPool_GetAppPool();
        const bool pooled = pool && NK_SUCCEEDED(MediaPool_Find(pool, path.c_str(), &media)) && media;
        if (pooled) {
            // Playback and the cache are halted before the file is closed, and started again in
            // the opposite order after it is open, so that neither meets a closed file.
            Transport_Suspend();
            VideoCache_Pause();
            Media_CloseFile(media, 0);
        }
        int32_t hr;
        if (jpeg) {
            tNKJPEGSAVEOPTIONS options = {std::clamp<int32_t>(g_Prefs.jpegSaveQuality, 1, 100), 0};
            hr = NkSaveDiskJpegDib(path.c_str(), save, bits, nullptr, &options);
        } else {
            tNKPNGSAVEOPTIONS options = {NKPIXEL_BGRA32, 0};
            hr = NkSaveDiskPngDib(path.c_str(), save, bits, nullptr, &options);
        }
        NkDibFree(wide, 0);
        // Done whether or not the save succeeded.
        if (pooled) {
            Media_Reopen(media, 1);
            VideoCache_Resume();
            Transport_Resume(0);
        }
        return hr >= 0;
    }

    // A run in engine mode plays ahead through the background frame cache when its worker runs;
    // what was cached before may no longer be the project's picture, unless it was drawn ahead
    // while stopped after the last edit (the run then starts on frames ready for it).
    bool OpenPlayAhead(bool stopped = false)
    {
        bool usable;
        tVIDEOFORMATDESC format;
        {
            CCritical lock(&m_lock);
            // The frames ahead take their size from the conversion picture, so without one there
            // is no play-ahead. The mode that draws each frame in turn does not use it either.
            usable = m_mode && !m_floatOutput && m_conversion && g_Prefs.videoRenderSeekSwait != 1234;
            format = m_format;
            format.dFrameRate = RateInEffect();
        }
        const uint64_t serial = UndoBuffer_GetEditSerial(g_CurrentProject);
        // Worked out before Open, after which IsOpen would be true whatever was there before.
        // Edits, frame rate and the open cache must all be as they were when the frames were
        // drawn.
        const bool keep = m_stoppedAhead && m_ahead.IsOpen() && serial == m_aheadSerial &&
                          format.dFrameRate == m_aheadRate;
        // Used up here: the frames drawn ahead while stopped serve one opening, unless
        // RenderAheadWhileStopped sets this again.
        m_stoppedAhead = false;
        if (!usable || !m_ahead.Open(m_render, m_releaseFrame, m_context, format, m_conversion->biWidth,
                                     std::abs(m_conversion->biHeight))) {
            m_ahead.Close();
            return false;
        }
        if (!keep)
            m_ahead.Forget();
        m_ahead.SetStopped(stopped);
        m_aheadSerial = serial;
        m_aheadRate = format.dFrameRate;
        return true;
    }

    // The loop's frames while playback loops, else first and end -1.
    void LoopFrames(double r, int64_t* first, int64_t* end)
    {
        *first = *end = -1;
        CCritical lock(&m_lock);
        // The end is exclusive: at 25, a start of 10000000 and a length of 20000000 give the
        // frames 25 up to, but not including, 75.
        if (m_loop && m_rangeLength > 0) {
            *first = FrameOf(m_rangeStart, r);
            *end = FrameOf(m_rangeStart + m_rangeLength, r);
        }
    }

    // Stopped on a frame with nothing else to do: the frames from it on are drawn ahead, so that
    // playback from here starts on ready frames. The frames kept are those drawn after the last
    // edit; the frame shown again in place (something changed that the edits do not count) starts
    // them over.
    void RenderAheadWhileStopped(int64_t time)
    {
        if (!m_displayOpen || (g_Hooks.pfnIsActiveRenderer && !g_Hooks.pfnIsActiveRenderer(this)))
            return;
        // Clearing this makes OpenPlayAhead forget what is cached.
        if (time == m_stoppedTime)
            m_stoppedAhead = false;
        if (!OpenPlayAhead(true))
            return;
        int64_t first, end;
        LoopFrames(m_aheadRate, &first, &end);
        const int64_t n = FrameOf(time, m_aheadRate);
        if (end > first && (n < first || n >= end))
            first = end = -1;   // playback from outside the loop plays into it
        // A lead of 0 includes frame n itself, the one a run from here begins with.
        m_ahead.Ahead(n, first, end, 0);
        // Set after OpenPlayAhead, which clears it.
        m_stoppedAhead = true;
        m_stoppedTime = time;
    }

    // Playback's frame from the play-ahead: true when it was shown from there, or left out because
    // the worker is about to catch up (a frame drawn here would only be shown late and hold the
    // worker up); false when it is to be drawn here.
    bool DrawAhead(int64_t n, int64_t time, double r, PFNPREVIEWFRAME callback, void* context)
    {
        int64_t first, end;
        LoopFrames(r, &first, &end);
        // An edit since the frames were drawn: they may show what the project no longer holds.
        const uint64_t serial = UndoBuffer_GetEditSerial(g_CurrentProject);
        if (serial != m_aheadSerial) {
            m_aheadSerial = serial;
            m_ahead.Forget();
        }
        if (tVIDEOCACHEFRAME* f = m_ahead.Take(n)) {
            // The worker gets its next frames before this one is painted, so it can render while
            // Show runs. The frame taken stays held until Release.
            m_ahead.Ahead(n, first, end);
            if (!m_abandoned)
                Show(f->dib, f->bits, 0, nullptr, time, callback, context);
            m_ahead.Release(f);
            m_aheadMisses = 0;
            PreviewPlayAhead_Count(1, 0, 0);
            return true;
        }
        // A missed frame still moves the worker on. With a lead of 3, the first 8 misses in a row
        // are left out, and the ninth is drawn here if the worker is idle.
        m_ahead.Ahead(n, first, end);
        // Drawn here only when the worker has had time for a frame and draws nothing (it declines,
        // or has not started): a frame drawn here while it works would hold it up and come late.
        if (++m_aheadMisses <= 2 * m_ahead.Lead() + 2 || m_ahead.Working()) {
            PreviewPlayAhead_Count(0, 0, 1);
            return true;
        }
        // After a frame drawn here the worker gets the same time again before the next.
        m_aheadMisses = 0;
        PreviewPlayAhead_Count(0, 1, 0);
        return false;
    }

    void Draw(int64_t time, bool playing = false)
    {
        // Skipped altogether: the picture and the status shown before stay as they are.
        if (g_BusyCount.load(std::memory_order_relaxed) > 0 || !m_displayOpen ||
            (g_Hooks.pfnIsActiveRenderer && !g_Hooks.pfnIsActiveRenderer(this)))
            return;
        m_drawing = 1;
        double r;
        PFNPREVIEWFRAME callback;
        void* context;
        bool still;
        {
            CCritical lock(&m_lock);
            r = RateInEffect();
            callback = m_callback;
            context = m_callbackContext;
            // A source without a frame rate is a single picture, so every time maps to frame 0.
            still = !m_mode && m_sourceRate == 0;
        }
        const int64_t n = still ? 0 : FrameOf(time, r > 0 ? r : 25.0);
        // Play-ahead serves a run in engine mode; single frames and range builds go on to the
        // render callback below.
        if (m_mode && playing && m_ahead.IsOpen() && DrawAhead(n, time, r > 0 ? r : 25.0, callback, context)) {
            m_drawing = 0;
            return;
        }
        if (m_mode) {
            BITMAPINFOHEADER* dib = nullptr;
            void* bits = nullptr;
            int32_t stride = 0;
            tFRAMECACHEENTRY* entry = nullptr;
            uint32_t fill = 0;
            int32_t word = -1;
            // Three results count: NK_S_OK brings a picture, NK_S_FALSE nothing, and the others a
            // fill colour to show. A missing callback is treated as NK_S_FALSE.
            const NKRESULT hr = m_render ? m_render(n, n, m_context, &dib, &m_format, &bits, &stride, &word, &entry,
                                                    &fill, 0, nullptr)
                                         : NK_S_FALSE;
            if (hr == NK_S_FALSE) {
                SetStatus(PREVIEWSTATUS_NOFRAME);
            } else {
                // A renderer given up on shows nothing and calls nobody back; the frame goes back.
                if (!m_abandoned)
                    Show(hr == NK_S_OK ? dib : nullptr, bits, stride, hr == NK_S_OK ? nullptr : &fill, time,
                         callback, context, hr == NK_S_OK && entry && (entry->flags & FRAMEF_EXTERNAL) ? 1 : 0);
                // Only a picture that was handed over is given back, after Show has finished with
                // its pixels and even when the renderer was abandoned.
                if (hr == NK_S_OK && m_releaseFrame)
                    m_releaseFrame(m_context, dib, bits, entry);
            }
        } else {
            // Held until the frame is released, so that SetMediaSource cannot replace the reader
            // under it. Show takes the same lock again on this thread, which a critical section
            // allows.
            CCritical lock(&m_lock);
            if (m_source) {
                void* pixels = nullptr;
                const BITMAPINFOHEADER* header = nullptr;
                const HRESULT hr = m_source->GetFrame(n, &pixels, nullptr, &header, nullptr, nullptr,
                                                      g_Prefs.attempt32BitDecompression ? 8 : 0, nullptr);
                if (hr == S_OK && pixels && header) {
                    if (!m_abandoned)
                        Show(header, pixels, 0, nullptr, time, callback, context);
                    m_source->ReleaseFrame(pixels);
                } else if (!m_abandoned) {
                    // An unreadable source frame shows as black, and the frame callback is not
                    // told of it.
                    const uint32_t black = 0;
                    Show(nullptr, nullptr, 0, &black, time, nullptr, nullptr);
                }
            }
        }
        m_drawing = 0;
    }

    LONG m_refs = 1;
    CPreviewPlayAhead m_ahead;              // renderer thread
    // Frames in a row that playback left out; a frame from the play-ahead, one drawn directly or
    // the end of a run sets it back to 0.
    int32_t m_aheadMisses = 0;
    uint64_t m_aheadSerial = 0;             // the edits the frames ahead were drawn after
    double m_aheadRate = 0;                 // and their frame rate
    static constexpr DWORD kAheadSettleMs = 250;
    DWORD m_aheadDue = 0;                   // tick count when the frames after m_aheadTime are due; 0 none
    int64_t m_aheadTime = 0;
    bool m_stoppedAhead = false;            // drawn ahead of the frame shown while stopped
    int64_t m_stoppedTime = -1;             // that frame's time
    std::atomic<bool> m_abandoned{false};   // destroyed while the thread would not end
    std::atomic<int> m_repeatNext{0};       // the next frame shown starts a run (renderer thread)
    std::atomic<int32_t> m_ends{0};         // the destroy's give-up and the thread's end: the second frees
    HWND m_window = nullptr;
    HANDLE m_queueEvent = nullptr;
    HANDLE m_wakeEvent = nullptr;
    HANDLE m_doneEvent = nullptr;
    // The last command that changed the state. Showing a frame, seeking and frame notices leave it
    // alone; Resume sets it from the caller's thread.
    std::atomic<int32_t> m_state{0};
    // What Resume issues again; a code of 0 means nothing.
    tVIDEOPREVIEWCMD m_saved = {};
    int32_t m_status = PREVIEWSTATUS_NOFRAME;
    HANDLE m_thread = nullptr;
    CRITICAL_SECTION m_queueLock;
    std::deque<tVIDEOPREVIEWCMD> m_queue;
    std::atomic<bool> m_initialised{false};
    // True for the engine's frames with m_positionA as the clock, false for the media source with
    // m_positionB.
    bool m_mode = true;
    // The display.
    bool m_displayOpen = false;
    double m_rate = 25.0;
    tVIDEOFORMATDESC m_format = {};
    PFNPREVIEWRENDER m_render = nullptr;
    PFNPREVIEWRELEASE m_releaseFrame = nullptr;
    int32_t m_context = 0;
    // Guards the two position sources and the measured steps.
    HANDLE m_positionLock = nullptr;
    IPlayPositionSource* m_positionA = nullptr;
    IPlayPositionSource* m_positionB = nullptr;
    // A picture of the output's size that Show may overwrite for every frame; made anew when the
    // format changes.
    BITMAPINFOHEADER* m_conversion = nullptr;
    // Counts all steps of the run; modulo 32 it gives the slot to write next.
    int32_t m_intervalCount = 0;
    int64_t m_intervals[32] = {};
    RECT m_outputRect = {};
    std::atomic<int64_t> m_lastFrameTime{0};
    CRITICAL_SECTION m_lock;
    INkVideoStream* m_source = nullptr;
    double m_sourceRate = 1.0;
    int64_t m_rangeStart = 0;
    int64_t m_rangeLength = 0;
    bool m_loop = false;
    PFNPREVIEWFRAME m_callback = nullptr;
    void* m_callbackContext = nullptr;
    std::atomic<int32_t> m_drawing{0};
    int32_t m_snapshot = 0;
    std::wstring m_snapshotPath;
    bool m_snapshotArmed = false;   // the frame being drawn is the one a snapshot was asked of
    // Display options.
    bool m_grid = false;
    bool m_safeAreas = false;
    // 0 to 3 selects a channel and -1 leaves the picture whole. A histogram above 0 takes
    // precedence.
    int32_t m_channel = -1;
    bool m_grey = false;
    int32_t m_histogram = 0;
    bool m_floatOutput = false;   // floating-point output: the histogram option has no effect
};

} // namespace

NKRESULT NkAXFunc_GetVideoPreviewClass2(INkAXVideoPreview** out)
{
    if (!out)
        return NK_E_POINTER;
    *out = new (std::nothrow) CVideoPreviewRenderer();
    // The object comes with one reference, which the caller has to release; it draws nothing until
    // Init has succeeded.
    return *out ? NK_S_OK : NK_E_OUTOFMEMORY;
}

void VideoPreviewRenderer_SetHooks(const tPREVIEWRENDERERHOOKS* hooks)
{
    g_Hooks = hooks ? *hooks : tPREVIEWRENDERERHOOKS{};
}

DWORD VideoPreviewRenderer_SetWaitLimit(DWORD milliseconds)
{
    // Returns the limit that was in force, so that a caller can put it back; 0 restores the
    // default of 10 seconds.
    return g_WaitLimitMs.exchange(milliseconds ? milliseconds : kDoneTimeoutMs);
}

int32_t VideoPreviewRenderer_GetAbandonedThreads()
{
    return g_Abandoned.load(std::memory_order_relaxed);
}

int32_t VideoPreviewRenderer_GetLiveCount()
{
    // An abandoned renderer still counts here until its thread has ended and freed it.
    return g_Live.load(std::memory_order_relaxed);
}
