// The background frame cache's worker and clients (see video/video_cache.h).
#include "video/video_cache.h"

#include "video/frame_cache.h"
#include "video/video_engine.h"
#include "video/video_pixels.h"

#include "nkguard.h"
#include "nkui.h"
#include "nksync.h"

#include <objbase.h>
#include <stdio.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

// State of one client, shared between its callers and the worker. queueLock guards queue,
// framesLock guards frames and capacity, and no function here holds both at once. The worker pops
// a request, takes a buffer out of frames, draws into it with no lock held and puts it back. size
// and the callbacks have no lock: they change only while the worker is paused.
struct tVIDEOCACHECLIENT {
    DWORD ownerThread = 0;
    CSrwLock queueLock;
    std::deque<tVIDEOCACHEREQUEST> queue;          // what the worker renders next
    CSrwLock framesLock;
    std::vector<tVIDEOCACHEFRAME*> frames;         // oldest first
    // No lock covers this list, so collecting and submitting for one client must not run on two
    // threads at once.
    std::vector<tVIDEOCACHEREQUEST> pending;       // collected by the client, not submitted
    int32_t capacity = 0;
    SIZE size = {1, 1};
    int32_t pixelType = 25;
    // -1 while nothing is being drawn. It is set under queueLock together with the pop and cleared
    // only after the frame is back in frames; IsQueuedOrBusy depends on that order.
    std::atomic<int64_t> busyPosition{-1};          // written by the worker
    PFNVIDEOCACHERENDER render = nullptr;
    void* renderContext = nullptr;
    PFNVIDEOCACHEDONE done = nullptr;
    void* doneValue1 = nullptr;
    void* doneValue2 = nullptr;
    uint32_t notifyInterval = 0;
    // While this is 1 the worker leaves out the done callback, and the waiting lookup makes that
    // call itself when it ends.
    std::atomic<LONG> waiting{0};                   // a caller blocks in a lookup
    std::atomic<int64_t> rendered{0};
    std::atomic<int64_t> declined{0};
};

namespace {

// CMD_NONE is never queued. TakeCommand returns it for an empty list, and the worker reads it as
// "look for requests".
enum : LONG { CMD_NONE = 0, CMD_PAUSE = 1, CMD_EXIT = 2 };

struct tCLIENTENTRY {
    tVIDEOCACHECLIENT* client;
    // Start of the interval after which a finished frame is announced. It restarts at the worker's
    // next visit to the client after each done callback.
    uint32_t pendingSince;   // milliseconds, 0 none
};

// The one worker and what steers it. A caller queues a command or requests and sets wakeEvent; the
// worker answers a pause through pausedEvent. pauseDepth, not a blocked thread, is what keeps a
// paused worker from rendering: it may still wake, but ServiceClients then does nothing.
struct tVIDEOCACHE {
    CSrwLock clientsLock;
    std::vector<tCLIENTENTRY> clients;
    CSrwLock commandsLock;
    std::deque<LONG> commands;
    HANDLE wakeEvent = nullptr;
    HANDLE pausedEvent = nullptr;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    CSrwLock pauseLock;                 // pause transitions, one thread at a time
    std::atomic<LONG> pauseDepth{0};
    void (*enterGuard)(const char*) = nullptr;
    void (*leaveGuard)() = nullptr;
    int (*reportFault)(EXCEPTION_POINTERS*, const char*) = nullptr;
    std::atomic<LONG> faults{0};
};

// A C++ exception of a render callback, told as the application's report tells one that nothing
// caught: its one parameter is the exception's text.
constexpr DWORD kCppException = 0xE0435050;

tVIDEOCACHE& Cache()
{
    // Allocated once and never deleted, so no destructor runs at process exit and late calls still
    // find the locks and lists intact.
    static tVIDEOCACHE* cache = new tVIDEOCACHE();
    return *cache;
}

bool CommandWaiting()
{
    tVIDEOCACHE& c = Cache();
    std::lock_guard<CSrwLock> lock(c.commandsLock);
    return !c.commands.empty();
}

LONG TakeCommand()
{
    tVIDEOCACHE& c = Cache();
    std::lock_guard<CSrwLock> lock(c.commandsLock);
    if (c.commands.empty())
        return CMD_NONE;
    const LONG cmd = c.commands.front();
    c.commands.pop_front();
    return cmd;
}

void Wake()
{
    if (HANDLE e = Cache().wakeEvent)
        SetEvent(e);
}

bool OnWorker()
{
    // Tells calls made from inside a render or done callback, which run on the worker, from calls
    // of other threads.
    return Cache().thread && GetCurrentThreadId() == Cache().threadId;
}

void FreeFrame(tVIDEOCACHEFRAME* f)
{
    if (!f)
        return;
    FrameDib_Free(f->dib);
    delete f;
}

// Allocates the DIB before the frame record, and frees it again if the record cannot be had. The
// frame starts empty (position -1) and belongs to no list until the caller stores it.
tVIDEOCACHEFRAME* NewFrame(const tVIDEOCACHECLIENT* client)
{
    BITMAPINFOHEADER* dib = FrameDib_Alloc(client->pixelType, client->size.cx, client->size.cy);
    if (!dib)
        return nullptr;
    auto* f = new (std::nothrow) tVIDEOCACHEFRAME();
    if (!f) {
        FrameDib_Free(dib);
        return nullptr;
    }
    f->dib = dib;
    // The pixels follow the header directly, so bits must be recomputed whenever dib is replaced,
    // as Reallocate does.
    f->bits = reinterpret_cast<uint8_t*>(dib) + dib->biSize;
    f->position = -1;
    f->rank = 1;
    return f;
}

bool Unreferenced(const tVIDEOCACHEFRAME* f)
{
    return f->refCount.load(std::memory_order_acquire) == 0;
}

// Makes the buffer reusable: with position -1 it matches no picture, while its DIB stays
// allocated. refCount is left as it is.
void Clear(tVIDEOCACHEFRAME* f)
{
    f->position = -1;
    f->lookups = 0;
    f->rank = 1;
    f->stale = 0;
}

// A buffer for a request, taken out of the frames (under the frames lock); null when none can be had.
tVIDEOCACHEFRAME* GetFrameBuffer(tVIDEOCACHECLIENT* client, const tVIDEOCACHEREQUEST& request)
{
    // Order of choice: a stale picture of the same position, a new buffer while below capacity,
    // any stale buffer, for a rank 0 request the oldest rank 0 frame, then the oldest frame of any
    // rank. A frame with references is never taken, since its holder may be reading the pixels.
    std::vector<tVIDEOCACHEFRAME*>& frames = client->frames;
    auto take = [&](size_t i) {
        tVIDEOCACHEFRAME* f = frames[i];
        frames.erase(frames.begin() + static_cast<ptrdiff_t>(i));
        return f;
    };
    // A stale picture of this very position is drawn again in place.
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i]->stale && Unreferenced(frames[i]) && frames[i]->position == request.position) {
            tVIDEOCACHEFRAME* f = take(i);
            f->position = -1;
            f->lookups = 0;
            f->rank = request.rank;
            return f;
        }
    if (static_cast<int32_t>(frames.size()) < client->capacity)
        return NewFrame(client);
    int found = -1;
    // Runs from the newest frame to the oldest; the two searches below run the other way, so that
    // valid pictures are given up oldest first.
    for (size_t i = frames.size(); i-- > 0;)
        if (frames[i]->stale && Unreferenced(frames[i])) {
            found = static_cast<int>(i);
            break;
        }
    if (found < 0 && request.rank == 0)
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i]->rank == 0 && Unreferenced(frames[i])) {
                found = static_cast<int>(i);
                break;
            }
    if (found < 0)
        for (size_t i = 0; i < frames.size(); ++i)
            if (Unreferenced(frames[i])) {
                found = static_cast<int>(i);
                break;
            }
    if (found >= 0) {
        tVIDEOCACHEFRAME* f = take(static_cast<size_t>(found));
        Clear(f);
        return f;
    }
    // Every frame is looked at: one more.
    ++client->capacity;
    return NewFrame(client);
}

// A fault or a throw inside a render callback (a thumbnail, a plug-in it runs): the first one is
// reported under the worker's name, and the worker goes on with the next request.
void ReportFault(DWORD code, const char* text)
{
    tVIDEOCACHE& c = Cache();
    // Each fault is counted, but only the one that finds the count at 0 is reported. Without a
    // report function the count is all that remains.
    if (c.faults.fetch_add(1, std::memory_order_acq_rel) != 0 || !c.reportFault)
        return;
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = code;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    if (code == kCppException) {
        record.NumberParameters = 1;
        record.ExceptionInformation[0] = reinterpret_cast<ULONG_PTR>(text);
    }
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_FULL;
    // The fault has already been unwound when this runs, so the context describes this call and
    // not the place of the fault.
    RtlCaptureContext(&context);
    EXCEPTION_POINTERS pointers = {&record, &context};
    (void)c.reportFault(&pointers, "VideoCache");
}

// The client's render callback under the guard: a fault or a throw declines the request.
int32_t Render(tVIDEOCACHECLIENT* client, const tVIDEOCACHEREQUEST& request, tVIDEOCACHEFRAME* f)
{
    if (!client->render)
        return 1;
    // Static, so the text stays valid after the lambda returns. One buffer is enough because only
    // the worker thread gets here.
    static char text[512];
    bool threw = false;
    // Preset to "declined" (above 0), the value that also stands for a client without a callback.
    // A result of 0 or below counts as a drawn frame in ServiceOne.
    int32_t hr = 1;
    const uint32_t fault = NkGuard_CallForeignFn([&]() -> int32_t {
        // The throw is caught inside the guarded call, which leaves its text available for the
        // report; threw then marks the return value 1 as a failure and not the client's own
        // answer.
        try {
            return client->render(client->renderContext, request.position, f->dib, f->bits, request.argument);
        } catch (const std::exception& e) {
            snprintf(text, sizeof text, "Unhandled C++ exception: %s", e.what());
        } catch (...) {
            snprintf(text, sizeof text, "Unhandled C++ exception");
        }
        threw = true;
        return 1;
    }, &hr);
    if (!fault && !threw)
        return hr;
    ReportFault(fault ? fault : kCppException, text);
    return 1;
}

// One request of a client: true when work was done; *notified when the done callback ran.
bool ServiceOne(tVIDEOCACHECLIENT* client, uint32_t elapsed, bool* notified)
{
    *notified = false;
    tVIDEOCACHEREQUEST request;
    bool emptied;
    {
        std::lock_guard<CSrwLock> lock(client->queueLock);
        if (client->queue.empty())
            return false;
        request = client->queue.front();
        client->queue.pop_front();
        // Remembers that this was the last request, so its frame is announced at once however
        // short the interval has been.
        emptied = client->queue.empty();
        // Noted while the request is still "in hand", so that a waiting lookup never misses it.
        client->busyPosition.store(request.position, std::memory_order_release);
    }
    tVIDEOCACHEFRAME* f;
    {
        std::lock_guard<CSrwLock> lock(client->framesLock);
        // From here until push_back the frame is in no list: a lookup cannot find a half-drawn
        // picture, and Render needs no lock.
        f = GetFrameBuffer(client, request);
    }
    if (!f) {
        client->busyPosition.store(-1, std::memory_order_release);
        return false;
    }
    const int32_t hr = Render(client, request, f);
    {
        std::lock_guard<CSrwLock> lock(client->framesLock);
        if (hr > 0) {
            // A declined buffer may hold partly drawn pixels. It goes back without a position,
            // ready for another request.
            Clear(f);
        } else {
            f->position = request.position;
            f->rank = request.rank;
            f->stale = 0;
        }
        try {
            // Appending keeps frames ordered from oldest to newest, which GetFrameBuffer relies on
            // when it recycles. If the list cannot grow, the frame has no owner any more and is
            // freed here.
            client->frames.push_back(f);
        } catch (const std::bad_alloc&) {
            FreeFrame(f);
        }
    }
    client->busyPosition.store(-1, std::memory_order_release);
    if (hr > 0) {
        client->declined.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    client->rendered.fetch_add(1, std::memory_order_relaxed);
    // Groups the announcements: with an interval of 200, a frame finished 150 ms after the start
    // is announced only if it emptied the queue, one at 250 ms in any case. No lock is held during
    // the call, so the callback may look up frames. The client is not touched afterwards.
    if (client->done && !client->waiting.load(std::memory_order_acquire) &&
        (elapsed > client->notifyInterval || emptied)) {
        client->done(client->doneValue1, client->doneValue2);
        *notified = true;
    }
    return true;
}

bool HasClients()
{
    tVIDEOCACHE& c = Cache();
    std::lock_guard<CSrwLock> lock(c.clientsLock);
    return !c.clients.empty();
}

// Goes round the clients one request at a time, so a long queue of one client does not hold up the
// others. Commands are checked after each request, which means a pause waits for one render at
// most.
void ServiceClients()
{
    tVIDEOCACHE& c = Cache();
    bool worked = true;
    while (worked && !CommandWaiting() && c.pauseDepth.load(std::memory_order_acquire) == 0) {
        worked = false;
        for (size_t i = 0;; ++i) {
            tVIDEOCACHECLIENT* client;
            uint32_t since;
            {
                // The lock covers only the copying of the entry, because rendering can take long.
                // The end of the list is tested afresh for each index, as clients may come and go
                // between two requests.
                std::lock_guard<CSrwLock> lock(c.clientsLock);
                if (i >= c.clients.size())
                    break;
                client = c.clients[i].client;
                since = c.clients[i].pendingSince;
            }
            const uint32_t now = NkGetMillisec();
            bool notified = false;
            // The subtraction is unsigned and stays right when the millisecond counter wraps:
            // since 0xFFFFFFF0 and now 0x10 give 32.
            worked |= ServiceOne(client, since ? now - since : 0, &notified);
            {
                std::lock_guard<CSrwLock> lock(c.clientsLock);
                // A callback may have changed the list, so the entry is written only if the same
                // client still stands at this index.
                if (i < c.clients.size() && c.clients[i].client == client) {
                    uint32_t& p = c.clients[i].pendingSince;
                    // 0 means "not started", so a clock reading of exactly 0 is stored as 1.
                    p = notified ? 0 : (p ? p : (now ? now : 1));
                }
            }
            if (CommandWaiting())
                return;
        }
    }
}

DWORD WINAPI Worker(LPVOID)
{
    tVIDEOCACHE& c = Cache();
    if (c.enterGuard)
        c.enterGuard("VideoCache");
    // COM comes with the first frames asked for: the worker starts before the main frame shows, and
    // loading COM's libraries then held the loader while the frame was being made.
    HRESULT com = E_FAIL;
    bool comStarted = false;
    for (;;) {
        LONG cmd = TakeCommand();
        // Commands go first. The wait is entered only with an empty list, and the list is read
        // again afterwards because the event alone does not tell a command from new requests.
        if (cmd == CMD_NONE) {
            WaitForSingleObject(c.wakeEvent, INFINITE);
            cmd = TakeCommand();
        }
        if (cmd == CMD_EXIT)
            break;
        if (cmd == CMD_PAUSE) {
            // Drops a wake-up left over from before the pause. Nothing is lost: a command queued
            // meanwhile is found by the next TakeCommand, and Resume sets the event again for
            // waiting requests.
            ResetEvent(c.wakeEvent);
            SetEvent(c.pausedEvent);
            continue;
        }
        // comStarted is separate from the result so that a failed start is not tried again, while
        // CoUninitialize below runs only after a successful one.
        if (!comStarted && HasClients()) {
            com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            comStarted = true;
        }
        ServiceClients();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    if (c.leaveGuard)
        c.leaveGuard();
    return 0;
}

// Queues a request unless that position is queued already or being rendered (under the queue lock);
// true when it was queued.
bool AddToQueue(tVIDEOCACHECLIENT* client, const tVIDEOCACHEREQUEST& r)
{
    // Compared under queueLock, the lock under which the worker pops a request and notes its
    // position, so a request cannot slip between the two checks.
    if (r.position == client->busyPosition.load(std::memory_order_acquire))
        return false;
    for (const tVIDEOCACHEREQUEST& q : client->queue)
        if (q.position == r.position)
            return false;
    try {
        if (r.urgent)
            client->queue.push_front(r);
        else
            client->queue.push_back(r);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The frame a request finds (under the frames lock), or null.
tVIDEOCACHEFRAME* Find(tVIDEOCACHECLIENT* client, const tVIDEOCACHEREQUEST& r)
{
    // A stale picture never counts as exact, which is what makes a changed position render again.
    // The second pass does accept stale ones, as a substitute until then.
    tVIDEOCACHEFRAME* exact = nullptr;
    for (tVIDEOCACHEFRAME* f : client->frames)
        if (f->position == r.position && !f->stale) {
            exact = f;
            break;
        }
    if (exact || r.match == VIDEOCACHE_EXACT)
        return exact;
    tVIDEOCACHEFRAME* before = nullptr;
    tVIDEOCACHEFRAME* nearest = nullptr;
    int64_t bestBefore = 0, bestNear = 0;
    for (tVIDEOCACHEFRAME* f : client->frames) {
        if (f->position < 0)
            continue;
        int64_t d = r.position - f->position;
        // Turns the sign so that d >= 0 means "on the wanted side" for both directions. With
        // frames at 100 and 300 and a request for 220, the normal direction gives 120 and -80 and
        // picks 100; ATORAFTER gives -120 and 80 and picks 300. NEAREST picks 300, being only 80
        // away.
        if (r.match == VIDEOCACHE_ATORAFTER)
            d = -d;
        if (d >= 0 && (!before || d < bestBefore)) {
            before = f;
            bestBefore = d;
        }
        const int64_t a = d < 0 ? -d : d;
        if (!nearest || a < bestNear) {
            nearest = f;
            bestNear = a;
        }
    }
    if (r.match == VIDEOCACHE_NEAREST)
        return nearest;
    // With no frame on the wanted side the nearest one on the other side is returned; null means
    // that no frame has a picture.
    return before ? before : nearest;
}

bool IsQueuedOrBusy(tVIDEOCACHECLIENT* client, int64_t position)
{
    std::lock_guard<CSrwLock> lock(client->queueLock);
    if (client->busyPosition.load(std::memory_order_acquire) == position)
        return true;
    for (const tVIDEOCACHEREQUEST& q : client->queue)
        if (q.position == position)
            return true;
    return false;
}

// The reference is taken under the same lock as the search, otherwise the worker could recycle the
// frame in between. Each frame returned needs one VideoCache_ReleaseFrame.
tVIDEOCACHEFRAME* FindAndHold(tVIDEOCACHECLIENT* client, const tVIDEOCACHEREQUEST& r)
{
    std::lock_guard<CSrwLock> lock(client->framesLock);
    tVIDEOCACHEFRAME* f = Find(client, r);
    if (f) {
        f->refCount.fetch_add(1, std::memory_order_acq_rel);
        ++f->lookups;
    }
    return f;
}

void EmptyQueue(tVIDEOCACHECLIENT* client)
{
    std::lock_guard<CSrwLock> lock(client->queueLock);
    client->queue.clear();
}

void Notify(tVIDEOCACHECLIENT* client)
{
    if (client->done)
        client->done(client->doneValue1, client->doneValue2);
}

// Gives every frame a DIB of the client's size and type: valid pictures are scaled into it and
// become stale, the others lose their position; beyond capacity pictures the frames go.
void Reallocate(tVIDEOCACHECLIENT* client)
{
    // Expects a paused worker: then no buffer is out for drawing and the list holds all of the
    // client's frames.
    std::lock_guard<CSrwLock> lock(client->framesLock);
    std::vector<tVIDEOCACHEFRAME*> kept;
    int32_t carried = 0;
    for (tVIDEOCACHEFRAME* f : client->frames) {
        // carried counts scaled pictures only. With capacity 3 the frames after the third carried
        // one are freed, except those still referenced.
        if (carried >= client->capacity && Unreferenced(f)) {
            FreeFrame(f);
            continue;
        }
        BITMAPINFOHEADER* dib = FrameDib_Alloc(client->pixelType, client->size.cx, client->size.cy);
        if (dib) {
            tPIXVIEW from, to;
            if (f->position >= 0 && !f->stale && PixView_FromDib(&from, f->dib, f->bits, 0) &&
                PixView_FromDib(&to, dib, nullptr, 0)) {
                Pixels_Copy(&to, nullptr, &from, nullptr);
                // The scaled picture can stand in for neighbouring positions, while an exact
                // lookup misses it and has it drawn again at the new size.
                f->stale = 1;
                ++carried;
            } else {
                Clear(f);
            }
            FrameDib_Free(f->dib);
            f->dib = dib;
            f->bits = reinterpret_cast<uint8_t*>(dib) + dib->biSize;
        } else {
            Clear(f);
        }
        kept.push_back(f);
    }
    client->frames.swap(kept);
}

} // namespace

void VideoCache_SetThreadGuard(void (*enter)(const char* name), void (*leave)())
{
    // Has to be set before VideoCache_Startup, because the worker calls enter only once, at its
    // start.
    Cache().enterGuard = enter;
    Cache().leaveGuard = leave;
}

void VideoCache_SetFaultReport(int (*report)(EXCEPTION_POINTERS* pointers, const char* name))
{
    Cache().reportFault = report;
}

int32_t VideoCache_GetFaultCount()
{
    return Cache().faults.load(std::memory_order_acquire);
}

NKRESULT VideoCache_Startup()
{
    tVIDEOCACHE& c = Cache();
    if (c.thread)
        return NK_S_OK;
    c.commands.clear();
    c.pauseDepth.store(0, std::memory_order_relaxed);
    c.faults.store(0, std::memory_order_relaxed);
    // Both events reset themselves. wakeEvent starts signalled, so the worker makes one pass at
    // once and finds requests submitted before it ran.
    c.wakeEvent = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    c.pausedEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (c.wakeEvent && c.pausedEvent)
        c.thread = CreateThread(nullptr, 256 * 1024, Worker, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, &c.threadId);
    if (!c.thread) {
        if (c.wakeEvent)
            CloseHandle(c.wakeEvent);
        if (c.pausedEvent)
            CloseHandle(c.pausedEvent);
        c.wakeEvent = c.pausedEvent = nullptr;
        return NK_E_OUTOFMEMORY;
    }
    return NK_S_OK;
}

void VideoCache_Shutdown()
{
    tVIDEOCACHE& c = Cache();
    if (!c.thread)
        return;
    {
        std::lock_guard<CSrwLock> lock(c.commandsLock);
        // Put in front, so exit overtakes any command still queued. Requests not yet rendered stay
        // in their clients' queues.
        c.commands.push_front(CMD_EXIT);
    }
    SetEvent(c.wakeEvent);
    WaitForSingleObject(c.thread, INFINITE);
    CloseHandle(c.thread);
    CloseHandle(c.wakeEvent);
    CloseHandle(c.pausedEvent);
    // A null thread marks the cache as stopped: Pause then returns without waiting, and lookups no
    // longer wait for a frame. The clients stay registered and must still be destroyed.
    c.thread = c.wakeEvent = c.pausedEvent = nullptr;
    c.threadId = 0;
    c.commands.clear();
    c.pauseDepth.store(0, std::memory_order_relaxed);
    c.faults.store(0, std::memory_order_relaxed);
}

int VideoCache_IsRunning()
{
    return Cache().thread != nullptr;
}

// Calls nest, and each needs its own VideoCache_Resume. Only the first one sends the command and
// waits for the worker to finish its current request, so the caller must hold no lock that a
// render or done callback needs.
void VideoCache_Pause()
{
    tVIDEOCACHE& c = Cache();
    // Held through the wait below, so a second caller does not return before the worker has
    // acknowledged the first one's pause.
    std::lock_guard<CSrwLock> lock(c.pauseLock);
    // Without a worker there is nobody to answer, and the worker itself would wait forever for its
    // own acknowledgement.
    if (c.pauseDepth.fetch_add(1, std::memory_order_acq_rel) != 0 || !c.thread || OnWorker())
        return;
    ResetEvent(c.pausedEvent);
    {
        std::lock_guard<CSrwLock> commands(c.commandsLock);
        c.commands.push_back(CMD_PAUSE);
    }
    SetEvent(c.wakeEvent);
    WaitForSingleObject(c.pausedEvent, INFINITE);
}

void VideoCache_Resume()
{
    tVIDEOCACHE& c = Cache();
    std::lock_guard<CSrwLock> lock(c.pauseLock);
    // A Resume without a matching Pause is ignored, which keeps the depth from going below 0.
    if (c.pauseDepth.load(std::memory_order_acquire) <= 0)
        return;
    // Only the change from 1 to 0 wakes the worker, for the requests that were submitted during
    // the pause.
    if (c.pauseDepth.fetch_sub(1, std::memory_order_acq_rel) == 1)
        Wake();
}

NKRESULT VideoCache_CreateClient(tVIDEOCACHECLIENT** out, int32_t capacity)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    auto* client = new (std::nothrow) tVIDEOCACHECLIENT();
    if (!client)
        return NK_E_OUTOFMEMORY;
    client->capacity = std::max(capacity, 0);
    client->ownerThread = GetCurrentThreadId();
    tVIDEOCACHE& c = Cache();
    try {
        std::lock_guard<CSrwLock> lock(c.clientsLock);
        c.clients.push_back({client, 0});
    } catch (const std::bad_alloc&) {
        delete client;
        return NK_E_OUTOFMEMORY;
    }
    *out = client;
    return NK_S_OK;
}

void VideoCache_DestroyClient(tVIDEOCACHECLIENT* client, std::atomic<LONG>* busy)
{
    if (!client)
        return;
    client->ownerThread = GetCurrentThreadId();
    if (busy && busy->exchange(1, std::memory_order_acq_rel) != 0) {
        // Someone else is tearing down with the same word: wait until it lets go.
        while (busy->load(std::memory_order_acquire) == 1)
            Sleep(10);
        busy->store(1, std::memory_order_release);
    }
    tVIDEOCACHE& c = Cache();
    // The pause makes the worker put back the buffer it is drawing into; otherwise that frame
    // would be missing from the list freed below. Once the client is off the list the worker
    // cannot reach it, so freeing can follow the resume. Frames are freed whatever their refCount,
    // so none may be held past this call.
    VideoCache_Pause();
    {
        std::lock_guard<CSrwLock> lock(c.clientsLock);
        for (size_t i = 0; i < c.clients.size(); ++i)
            if (c.clients[i].client == client) {
                c.clients.erase(c.clients.begin() + static_cast<ptrdiff_t>(i));
                break;
            }
    }
    VideoCache_Resume();
    for (tVIDEOCACHEFRAME* f : client->frames)
        FreeFrame(f);
    delete client;
}

void VideoCache_SetClientCallbacks(tVIDEOCACHECLIENT* client, PFNVIDEOCACHERENDER render, void* renderContext,
                                   PFNVIDEOCACHEDONE done, void* doneValue1, void* doneValue2, uint32_t notifyMs)
{
    if (!client)
        return;
    // The worker reads these fields without a lock. Under the pause it never pairs a new callback
    // with an old context.
    VideoCache_Pause();
    client->render = render;
    client->renderContext = renderContext;
    client->done = done;
    client->doneValue1 = doneValue1;
    client->doneValue2 = doneValue2;
    client->notifyInterval = notifyMs;
    VideoCache_Resume();
}

void VideoCache_SetClientCapacity(tVIDEOCACHECLIENT* client, int32_t capacity)
{
    if (!client)
        return;
    std::lock_guard<CSrwLock> lock(client->framesLock);
    // Changes the limit only. Surplus frames stay and are recycled until Reallocate frees them.
    client->capacity = std::max(capacity, 0);
}

void VideoCache_SetClientFrameSize(tVIDEOCACHECLIENT* client, SIZE size, int force)
{
    if (!client)
        return;
    // A size of 0 or less becomes 1, so a DIB always has at least one pixel.
    size.cx = std::max<LONG>(size.cx, 1);
    size.cy = std::max<LONG>(size.cy, 1);
    if (!force && size.cx == client->size.cx && size.cy == client->size.cy)
        return;
    EmptyQueue(client);
    // The worker must not draw into a frame while its DIB is swapped.
    VideoCache_Pause();
    client->size = size;
    Reallocate(client);
    VideoCache_Resume();
}

void VideoCache_SetClientFormat(tVIDEOCACHECLIENT* client, int32_t pixelType)
{
    if (!client || pixelType == client->pixelType || !FramePixel_GetBits(pixelType))
        return;
    client->pixelType = pixelType;
    // The size is the same as before, so the call must be forced or it would return early and
    // leave the frames in the old type.
    VideoCache_SetClientFrameSize(client, client->size, 1);
}

void VideoCache_GetClientFrameSize(tVIDEOCACHECLIENT* client, SIZE* size)
{
    if (client && size)
        *size = client->size;
}

void VideoCache_GetClientStats(tVIDEOCACHECLIENT* client, tVIDEOCACHESTATS* stats)
{
    if (!client || !stats)
        return;
    *stats = tVIDEOCACHESTATS{};
    {
        std::lock_guard<CSrwLock> lock(client->framesLock);
        stats->frames = static_cast<int32_t>(client->frames.size());
        // Stale pictures count as cached too, since they keep their position. A frame being drawn
        // at this moment is in no list and is not counted.
        for (const tVIDEOCACHEFRAME* f : client->frames)
            stats->cached += f->position >= 0;
        stats->capacity = client->capacity;
    }
    {
        std::lock_guard<CSrwLock> lock(client->queueLock);
        stats->queued = static_cast<int32_t>(client->queue.size());
    }
    stats->rendered = client->rendered.load(std::memory_order_relaxed);
    stats->declined = client->declined.load(std::memory_order_relaxed);
}

NKRESULT VideoCache_QueueRequest(tVIDEOCACHECLIENT* client, const tVIDEOCACHEREQUEST* request)
{
    if (!client || !request)
        return NK_E_POINTER;
    try {
        if (request->urgent)
            client->pending.insert(client->pending.begin(), *request);
        else
            client->pending.push_back(*request);
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
    return NK_S_OK;
}

// Replaces the queue with the collected requests: whatever an earlier call queued and this one
// does not repeat is dropped, apart from the request already being drawn.
NKRESULT VideoCache_SubmitRequests(tVIDEOCACHECLIENT* client)
{
    if (!client)
        return NK_E_POINTER;
    {
        std::lock_guard<CSrwLock> lock(client->framesLock);
        // Room for the whole batch and 8 frames more, so that a batch does not push out its own
        // pictures. 20 requests raise a capacity of 12 to 28, while one of 40 stays.
        const int32_t want = static_cast<int32_t>(client->pending.size()) + 8;
        client->capacity = std::max(client->capacity, want);
    }
    {
        std::lock_guard<CSrwLock> lock(client->queueLock);
        client->queue.clear();
    }
    bool queued = false;
    for (const tVIDEOCACHEREQUEST& r : client->pending) {
        tVIDEOCACHEREQUEST exact = r;
        // A near match must not suppress the request, so only a valid picture of this very
        // position counts as cached.
        exact.match = VIDEOCACHE_EXACT;
        bool cached;
        {
            std::lock_guard<CSrwLock> lock(client->framesLock);
            cached = Find(client, exact) != nullptr;
        }
        if (cached)
            continue;
        std::lock_guard<CSrwLock> lock(client->queueLock);
        queued |= AddToQueue(client, r);
    }
    client->pending.clear();
    // A strip whose frames are all cached submits at every paint: the worker (and a round trip to
    // wake it) is needed only for something to render.
    if (queued)
        Wake();
    return NK_S_OK;
}

int32_t VideoCache_LookupFrame(tVIDEOCACHECLIENT* client, const tVIDEOCACHEREQUEST* request, tVIDEOCACHEFRAME** out,
                               int wait)
{
    // Returns 0 with a held frame and 1 without one. The first search uses the caller's match
    // mode, so a neighbouring or stale picture ends the call even when wait is set, and nothing is
    // queued for the position.
    if (!client || !request || !out)
        return static_cast<int32_t>(NK_E_POINTER);
    *out = FindAndHold(client, *request);
    if (*out)
        return 0;
    if (!wait || !Cache().thread)
        return 1;
    tVIDEOCACHEREQUEST exact = *request;
    {
        std::lock_guard<CSrwLock> lock(client->queueLock);
        AddToQueue(client, exact);
    }
    client->waiting.store(1, std::memory_order_release);
    Wake();
    // From here only the requested position will do; otherwise a frame finished for another
    // request would end the wait.
    exact.match = VIDEOCACHE_EXACT;
    // Until the frame is there, or the worker declined or dropped it, or it cannot come (paused).
    for (;;) {
        *out = FindAndHold(client, exact);
        if (*out)
            break;
        if (!IsQueuedOrBusy(client, exact.position) || Cache().pauseDepth.load(std::memory_order_acquire) > 0) {
            // The worker may have stored the frame between the two looks: it does so before it lets
            // the position go.
            *out = FindAndHold(client, exact);
            break;
        }
        Sleep(10);
    }
    // Makes up for the done callbacks left out while waiting was set, with a single call on the
    // caller's thread.
    Notify(client);
    client->waiting.store(0, std::memory_order_release);
    return *out ? 0 : 1;
}

NKRESULT VideoCache_ReleaseFrame(tVIDEOCACHECLIENT* client, tVIDEOCACHEFRAME* frame)
{
    if (!client || !frame)
        return NK_E_POINTER;
    std::lock_guard<CSrwLock> lock(client->framesLock);
    // An extra release is undone and refused, so the count returns to 0 and the frame can still be
    // recycled. A release frees no memory; at 0 the buffer merely becomes available to
    // GetFrameBuffer.
    if (frame->refCount.fetch_sub(1, std::memory_order_acq_rel) <= 0) {
        frame->refCount.fetch_add(1, std::memory_order_acq_rel);
        return NK_E_INVALIDARG;
    }
    return NK_S_OK;
}

namespace {

// Under a pause: the queue emptied, every frame changed, the client told.
template <class F>
void ChangeAllFrames(tVIDEOCACHECLIENT* client, F change)
{
    if (!client)
        return;
    // Under the pause no frame is out for drawing, so change reaches each one, and no picture of
    // the old content is stored after it. The frames lock is released before Notify, so that done
    // can look up frames.
    VideoCache_Pause();
    EmptyQueue(client);
    {
        std::lock_guard<CSrwLock> lock(client->framesLock);
        for (tVIDEOCACHEFRAME* f : client->frames)
            change(f);
    }
    Notify(client);
    VideoCache_Resume();
}

} // namespace

void VideoCache_FlushClient(tVIDEOCACHECLIENT* client)
{
    // Takes the positions away, so no lookup finds the old pictures, not even as a substitute. The
    // buffers are kept for reuse.
    ChangeAllFrames(client, [](tVIDEOCACHEFRAME* f) { f->position = -1; });
}

void VideoCache_MarkClientStale(tVIDEOCACHECLIENT* client)
{
    // Keeps the positions: near matches go on showing the old pictures until new ones are drawn,
    // which avoids gaps in the display.
    ChangeAllFrames(client, [](tVIDEOCACHEFRAME* f) { f->stale = 1; });
}

int VideoCache_IsRendering(tVIDEOCACHECLIENT* client, int64_t position)
{
    if (!client)
        return 0;
    const int64_t busy = client->busyPosition.load(std::memory_order_acquire);
    // A negative position asks whether anything is being rendered at all. The answer may be out of
    // date as soon as it is returned.
    return position < 0 ? busy >= 0 : busy == position;
}

int32_t VideoCache_Poll(tVIDEOCACHECLIENT*)
{
    return 0;
}
