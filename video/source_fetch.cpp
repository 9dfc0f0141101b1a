#include "video/source_fetch.h"

#include "nkfileio.h"
#include "framework/parallel.h"
#include "nksync.h"

#include <atomic>
#include <new>

namespace {

// Threads made on first need and kept: a few, each with a small stack, in a 32-bit address space.
const int32_t kFetchThreads = 7;
const SIZE_T kFetchStack = 1u << 20;
// The caller, its own read done, looks for the slots' end this long before it sleeps.
const int32_t kReadSpinMicroseconds = 200;

enum tSLOTSTATE : int32_t {
    SLOT_IDLE = 0,
    SLOT_READ,      // told to read its job
    SLOT_HELD,      // holds its job's frame
    SLOT_RELEASE,   // told to give it back
};

// A byte of every 4 KB of an uncompressed frame read: a reader may hand out a view of its file,
// whose pages are mapped as they are first read. Read here, on the thread that fetched the frame,
// and not by the many band threads drawing it, which fault on the same views at once and wait on
// each other: four 1080p tracks took 5.2 ms a frame, 4 ms of it drawing, and 2.7 ms with the
// pages read first (1 ms drawing).
void TouchPages(const void* pixels, const BITMAPINFOHEADER* h)
{
    if (!pixels || !h || (h->biCompression != BI_RGB && h->biCompression != BI_BITFIELDS) || h->biWidth <= 0)
        return;
    const uint64_t bytes = (static_cast<uint64_t>(h->biWidth) * h->biBitCount + 31) / 32 * 4 *
                           static_cast<uint64_t>(h->biHeight < 0 ? -static_cast<int64_t>(h->biHeight) : h->biHeight);
    // Volatile reads: each one happens, with nothing kept of it.
    const volatile uint8_t* p = static_cast<const uint8_t*>(pixels);
    for (uint64_t i = 0; i < bytes; i += 4096)
        (void)p[i];
}

void ReadOne(tSOURCEREAD* r)
{
    r->pixels = nullptr;
    r->header = nullptr;
    int64_t got = -1;
    r->hr = r->reader->GetFrame(r->frame, &r->pixels, nullptr, &r->header, nullptr, &got, r->options, nullptr);
    if (r->hr != S_OK) {
        r->pixels = nullptr;
        return;
    }
    TouchPages(r->pixels, r->header);
}

void ReleaseOne(tSOURCEREAD* r)
{
    if (r->hr == S_OK && r->pixels)
        r->reader->ReleaseFrame(r->pixels);
}

class CFetchPool {
public:
    static CFetchPool& Get()
    {
        static CFetchPool* pool = new CFetchPool();   // never destroyed: its threads live to the exit
        return *pool;
    }

    void Read(tSOURCEREAD* reads, int32_t count)
    {
        std::lock_guard<CSrwLock> one(m_session);   // one set of reads at a time
        int32_t sent = 0;
        {
            std::unique_lock<CSrwLock> lock(m_lock);
            m_allHeld.store(false, std::memory_order_relaxed);
            for (int32_t i = 1; i < count && Ready(sent); ++i) {
                // A slot still giving back the last frame it held finishes that first.
                tSLOT& slot = m_slots[sent];
                m_cv.wait(lock, [&] { return slot.state == SLOT_IDLE; });
                reads[i].slot = sent;
                slot.job = &reads[i];
                slot.state = SLOT_READ;
                ++sent;
            }
        }
        m_cv.notify_all();
        for (int32_t i = 0; i < count; ++i) {
            if (i == 0 || i > sent) {
                reads[i].slot = -1;
                ReadOne(&reads[i]);
            }
        }
        // The slots' reads end about when the caller's does.
        if (sent > 0)
            Parallel_SpinUntil(m_allHeld, kReadSpinMicroseconds);
        std::unique_lock<CSrwLock> lock(m_lock);
        m_cv.wait(lock, [&] { return AllHeld(); });
    }

    // The slots give their frames back while the caller goes on; each holds its own reference to
    // its reader until it has.
    void Release(tSOURCEREAD* reads, int32_t count)
    {
        bool sent = false;
        {
            std::lock_guard<CSrwLock> lock(m_lock);
            for (int32_t i = 0; i < count; ++i)
                if (reads[i].slot >= 0) {
                    tSLOT& slot = m_slots[reads[i].slot];
                    slot.held = reads[i];
                    slot.held.reader->AddRef();
                    slot.job = nullptr;
                    slot.state = SLOT_RELEASE;
                    sent = true;
                }
        }
        if (sent)
            m_cv.notify_all();
        for (int32_t i = 0; i < count; ++i)
            if (reads[i].slot < 0)
                ReleaseOne(&reads[i]);
    }

private:
    struct tSLOT {
        tSOURCEREAD* job = nullptr;   // the read, while the caller waits for it
        tSOURCEREAD held = {};        // what it gives back
        tSLOTSTATE state = SLOT_IDLE;
        bool started = false;
    };
    struct tSTART {
        CFetchPool* pool;
        int32_t slot;
    };

    // Every slot sent a read holds its frame (under the lock): those sent are the first ones, each
    // reading or holding until the caller has its frames.
    bool AllHeld() const
    {
        for (const tSLOT& slot : m_slots) {
            if (slot.state == SLOT_READ)
                return false;
        }
        return true;
    }

    // Slot s has its thread (made now if need be; under the lock).
    bool Ready(int32_t s)
    {
        if (s >= kFetchThreads)
            return false;
        if (m_slots[s].started)
            return true;
        if (m_failed)
            return false;
        auto* start = new (std::nothrow) tSTART{this, s};
        HANDLE h = start ? CreateThread(nullptr, kFetchStack, Proc, start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                         : nullptr;
        if (!h) {
            delete start;
            m_failed = true;   // fewer threads: the caller reads the rest itself
            return false;
        }
        CloseHandle(h);
        m_slots[s].started = true;
        return true;
    }

    static DWORD WINAPI Proc(void* param)
    {
        const tSTART start = *static_cast<tSTART*>(param);
        delete static_cast<tSTART*>(param);
        start.pool->Loop(start.slot);
        return 0;
    }

    void Loop(int32_t s)
    {
        tSLOT& slot = m_slots[s];
        std::unique_lock<CSrwLock> lock(m_lock);
        for (;;) {
            m_cv.wait(lock, [&] { return slot.state == SLOT_READ || slot.state == SLOT_RELEASE; });
            if (slot.state == SLOT_READ) {
                tSOURCEREAD* job = slot.job;
                lock.unlock();
                ReadOne(job);
                lock.lock();
                slot.state = SLOT_HELD;
                if (AllHeld())
                    m_allHeld.store(true, std::memory_order_release);
            } else {
                tSOURCEREAD held = slot.held;
                lock.unlock();
                ReleaseOne(&held);
                held.reader->Release();
                lock.lock();
                slot.state = SLOT_IDLE;
            }
            m_cv.notify_all();
        }
    }

    CSrwLock m_session;
    CSrwLock m_lock;
    CSrwCondition m_cv;
    tSLOT m_slots[kFetchThreads];
    bool m_failed = false;
    std::atomic<bool> m_allHeld{false};   // set as the last slot sent a read holds its frame
};

} // namespace

void SourceFetch_Read(tSOURCEREAD* reads, int32_t count)
{
    if (count > 0)
        CFetchPool::Get().Read(reads, count);
}

void SourceFetch_Release(tSOURCEREAD* reads, int32_t count)
{
    if (count > 0)
        CFetchPool::Get().Release(reads, count);
}
