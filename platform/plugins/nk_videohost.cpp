// Running video plug-ins. A plug-in is code of others: it draws into memory of the host's own, with
// a no-access page on each side, under the crash guard, and what it gives back is checked before it
// replaces anything of the caller's. A plug-in that faults is taken out of the run (until the faults
// are forgotten) and its first fault is queued once for the user.
#include <windows.h>

#include "nkguard.h"
#include "nkplugin.h"
#include "nksync.h"
#include "nkvideofx.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kMaxKeptBuffers = 6;
// A plug-in adds one entry at most until the faults are forgotten, so the cap matters only when
// many plug-ins fail and nobody calls NkVideoFx_TakeFault. Later faults still count and still take
// the plug-in out.
constexpr size_t kMaxQueuedFaults = 64;

// Frame memory between two no-access pages; the frame's last byte touches the page after it.
struct tGUARDEDBUF {
    uint8_t* base = nullptr;
    size_t   body = 0;    // committed read-write bytes (whole pages)
    uint8_t* data = nullptr;
    size_t   bytes = 0;
};

void FreeGuarded(tGUARDEDBUF& b)
{
    if (b.base)
        VirtualFree(b.base, 0, MEM_RELEASE);
    // With base null again, a second call on the same struct does nothing.
    b = tGUARDEDBUF{};
}

// The size is rounded up to whole pages and the frame is put at their end: 5000 bytes give a body
// of 8192, and data starts 3192 bytes into it. A write past the last row faults at once, while one
// before the first row must cross that slack before it meets the lower guard page.
bool AllocGuarded(tGUARDEDBUF& b, size_t bytes)
{
    const size_t body = (bytes + kPage - 1) / kPage * kPage;
    auto* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, body + 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!base)
        return false;
    DWORD old = 0;
    if (!VirtualProtect(base, kPage, PAGE_NOACCESS, &old) || !VirtualProtect(base + kPage + body, kPage, PAGE_NOACCESS, &old)) {
        VirtualFree(base, 0, MEM_RELEASE);
        return false;
    }
    b.base = base;
    b.body = body;
    b.bytes = bytes;
    // The address is rarely page aligned. Make asks for whole pixels, so it is still a multiple of
    // the pixel size, 4 or 16 bytes, which the float reads in Finite need.
    b.data = base + kPage + body - bytes;
    return true;
}

// Guarded buffers given back, kept for the next frame: a fresh one costs its page faults.
class CGuardedPool {
public:
    bool Take(tGUARDEDBUF& out, size_t bytes)
    {
        {
            std::lock_guard<CSrwLock> lock(m_lock);
            // The size must match exactly. A smaller frame in a larger buffer would no longer end
            // at the guard page, and an overrun would go unnoticed.
            for (size_t i = 0; i < m_kept.size(); ++i)
                if (m_kept[i].bytes == bytes) {
                    out = m_kept[i];
                    m_kept.erase(m_kept.begin() + static_cast<ptrdiff_t>(i));
                    return true;
                }
        }
        return AllocGuarded(out, bytes);
    }
    void Give(tGUARDEDBUF& b)
    {
        if (!b.base)
            return;
        std::lock_guard<CSrwLock> lock(m_lock);
        // The oldest buffer goes first, so sizes left over from an earlier frame format are pushed
        // out by those now in use.
        if (m_kept.size() >= kMaxKeptBuffers) {
            FreeGuarded(m_kept.front());
            m_kept.erase(m_kept.begin());
        }
        try {
            // The pool owns the memory only once push_back has succeeded, so the caller's struct
            // is cleared after it. If the vector cannot grow, the memory is freed instead of kept.
            m_kept.push_back(b);
            b = tGUARDEDBUF{};
        } catch (const std::bad_alloc&) {
            FreeGuarded(b);
        }
    }

private:
    CSrwLock m_lock;
    std::vector<tGUARDEDBUF> m_kept;
};

CGuardedPool& Pool()
{
    // Made on first use and not destroyed, so a frame given back while the process shuts down
    // still finds the pool and its lock.
    static CGuardedPool* pool = new CGuardedPool();
    return *pool;
}

// One guarded frame of the pool, given back when it goes.
class CGuardedFrame {
public:
    CGuardedFrame() = default;
    CGuardedFrame(const CGuardedFrame&) = delete;
    CGuardedFrame& operator=(const CGuardedFrame&) = delete;
    // A frame whose Make failed has a null base, which Give ignores. Make may be called once per
    // object, as Take overwrites m_buf without giving back what it held.
    ~CGuardedFrame() { Pool().Give(m_buf); }

    // A frame like the given one, its rows packed top first; a copy of its pixels when asked.
    bool Make(const tNKVIDEOFRAMEIO& like, bool copy)
    {
        const size_t row = RowBytes(like);
        if (!row || like.nHeight <= 0 || !Pool().Take(m_buf, row * static_cast<size_t>(like.nHeight)))
            return false;
        io = like;
        io.pBits = m_buf.data;
        io.nPitch = static_cast<int32_t>(row);
        if (copy)
            Copy(io, like);
        return true;
    }
    static size_t RowBytes(const tNKVIDEOFRAMEIO& f)
    {
        // The limit keeps the pitch within int32_t: the widest row is 65536 * 16 = 1048576 bytes.
        // Zero means an unusable width, and Make fails on it.
        if (f.nWidth <= 0 || f.nWidth > 65536)
            return 0;
        return static_cast<size_t>(f.nWidth) * (f.nPixelType == 32 ? 16 : 4);
    }
    // The extent comes from the source alone, so both frames must already have passed Alike. The
    // pitch is multiplied as a signed number, which lets a caller's frame run bottom up with a
    // negative pitch.
    static void Copy(const tNKVIDEOFRAMEIO& to, const tNKVIDEOFRAMEIO& from)
    {
        const size_t row = RowBytes(from);
        for (int32_t y = 0; y < from.nHeight; ++y)
            std::memcpy(to.pBits + static_cast<intptr_t>(to.nPitch) * y, from.pBits + static_cast<intptr_t>(from.nPitch) * y,
                        row);
    }
    tNKVIDEOFRAMEIO io = {};

private:
    tGUARDEDBUF m_buf;
};

// Tells whether a plug-in changed the description it was handed. Finite and Copy go by these
// fields, so a changed pointer or size would send them outside the guarded buffer.
bool SameFrame(const tNKVIDEOFRAMEIO& a, const tNKVIDEOFRAMEIO& b)
{
    return a.nPixelType == b.nPixelType && a.nWidth == b.nWidth && a.nHeight == b.nHeight && a.nPitch == b.nPitch &&
           a.pBits == b.pBits;
}

bool Usable(const tNKVIDEOFRAMEIO* f)
{
    return f && f->pBits && f->nWidth > 0 && f->nHeight > 0 &&
           (f->nPixelType == 27 || f->nPixelType == 28 || f->nPixelType == 29 || f->nPixelType == 32);
}

// The 4-byte types count as alike among themselves: 27 goes with 29, but not with 32, whose pixels
// take 16 bytes. The pixels are copied without conversion, so this is all Copy needs.
bool Alike(const tNKVIDEOFRAMEIO* a, const tNKVIDEOFRAMEIO* b)
{
    return a->nWidth == b->nWidth && a->nHeight == b->nHeight && (a->nPixelType == 32) == (b->nPixelType == 32);
}

bool Finite(const tNKVIDEOFRAMEIO& f)
{
    // In the 4-byte types no bit pattern is a NaN or an infinity, so there is nothing to look for.
    if (f.nPixelType != 32)
        return true;
    for (int32_t y = 0; y < f.nHeight; ++y) {
        const auto* p = reinterpret_cast<const float*>(f.pBits + static_cast<intptr_t>(f.nPitch) * y);
        for (int32_t i = 0; i < 4 * f.nWidth; ++i)
            if (!std::isfinite(p[i]))
                return false;
    }
    return true;
}

// ---- faults ----

struct tFAULTS {
    // Guards out and queue. The count is atomic so that NkVideoFx_GetFaultCount can read it
    // without the lock.
    CSrwLock lock;
    std::atomic<int32_t> count{0};
    std::vector<IUnknown*> out;   // one reference each, until forgotten
    std::deque<tNKVIDEOFXFAULT> queue;
};

tFAULTS& Faults()
{
    static tFAULTS* f = new tFAULTS();
    return *f;
}

GUID ClassOf(IUnknown* plugin)
{
    GUID clsid = GUID_NULL;
    IPersist* persist = nullptr;
    if (plugin && SUCCEEDED(plugin->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))) && persist) {
        persist->GetClassID(&clsid);
        persist->Release();
    }
    return clsid;
}

// Takes the plug-in out of the run; its first fault since the faults were forgotten is queued.
void Fault(IUnknown* plugin, uint32_t kind, uint32_t code, tNKVIDEOFXFAULT* fault)
{
    tNKVIDEOFXFAULT f = {};
    f.clsid = ClassOf(plugin);
    f.dwKind = kind;
    f.dwCode = code;
    // The caller fills in the host kind and position beforehand. They are carried over before its
    // struct is overwritten, so the queued copy has them too.
    if (fault) {
        f.nHostKind = fault->nHostKind;
        f.nPosition = fault->nPosition;
        *fault = f;
    }
    tFAULTS& all = Faults();
    std::lock_guard<CSrwLock> lock(all.lock);
    // A plug-in already out is neither counted nor queued again, though the caller's struct has
    // been filled by now. Pointers are compared as passed, so the host must use the same interface
    // pointer for a plug-in each time.
    for (IUnknown* p : all.out)
        if (p == plugin)
            return;
    try {
        all.out.push_back(plugin);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Taken only after the pointer is in the list, so a failed push_back leaves no reference
    // behind. The reference keeps the address from being reused by a new plug-in, which would
    // otherwise seem to be out from the start.
    plugin->AddRef();
    all.count.fetch_add(1, std::memory_order_acq_rel);
    if (all.queue.size() < kMaxQueuedFaults)
        all.queue.push_back(f);
}

bool IsOut(IUnknown* plugin)
{
    tFAULTS& all = Faults();
    std::lock_guard<CSrwLock> lock(all.lock);
    for (IUnknown* p : all.out)
        if (p == plugin)
            return true;
    return false;
}

// ---- the guarded call ----

struct tCALL {
    INkVideoProcess* process;
    const tNKVIDEORENDERINFO* info;
    const float* values;
    DWORD count;
    double progress;
    tNKVIDEOFRAMEIO* out;
    const tNKVIDEOFRAMEIO* first;   // the input of an effect (null in place)
    const tNKVIDEOFRAMEIO* second;  // null for an effect
    DWORD result;
    int transition;
};

// The guard passes on a single context pointer, so the arguments and the result travel in a tCALL.
int32_t NKCALL RunPlugIn(void* context)
{
    auto* c = static_cast<tCALL*>(context);
    if (c->transition)
        return c->process->Transition(c->info, c->values, c->count, c->progress, c->out, c->first, c->second, &c->result);
    return c->process->Filter(c->info, c->values, c->count, c->out, c->first, &c->result);
}

// Calls the plug-in on guarded frames and checks what came back: 0, or the fault's kind + 1.
uint32_t Call(tCALL& call, const tNKVIDEOFRAMEIO& given, uint32_t* code)
{
    int32_t hr = 0;
    const uint32_t exception = NkGuard_CallForeign(RunPlugIn, &call, &hr);
    *code = exception;
    // Kinds go back raised by one, so that a kind of value 0 cannot be taken for success; Run
    // takes the one off again.
    if (exception)
        return NKVFXFAULT_EXCEPTION + 1;
    *code = static_cast<uint32_t>(hr);
    if (FAILED(hr))
        return NKVFXFAULT_FAILED + 1;
    *code = 0;
    // Must come before Finite, which reads through the pointer, pitch and size checked here.
    if (!SameFrame(*call.out, given))
        return NKVFXFAULT_BADFRAME + 1;
    if (!Finite(*call.out))
        return NKVFXFAULT_NONFINITE + 1;
    return 0;
}

int32_t Run(IUnknown* plugin, tCALL& call, const tNKVIDEOFRAMEIO* target, const tNKVIDEOFRAMEIO* first,
            const tNKVIDEOFRAMEIO* second, uint32_t* result, tNKVIDEOFXFAULT* fault)
{
    if (result)
        *result = 0;
    // Nothing is called and no fault is recorded for bad arguments, as they are the caller's
    // mistake and not the plug-in's. The value is E_INVALIDARG.
    if (!plugin || !Usable(target) || !Usable(first) || (second && (!Usable(second) || !Alike(first, second))) ||
        !Alike(target, first))
        return static_cast<int32_t>(0x80070057);
    if (IsOut(plugin)) {
        if (fault)
            fault->dwKind = NKVFXFAULT_FAILED;
        return NKVFX_E_PLUGINFAILED;
    }
    INkVideoProcess* process = nullptr;
    if (FAILED(plugin->QueryInterface(IID_INkVideoProcess, reinterpret_cast<void**>(&process))) || !process) {
        Fault(plugin, NKVFXFAULT_NOPROCESS, 0, fault);
        return NKVFX_E_PLUGINFAILED;
    }
    call.process = process;
    CGuardedFrame out, a, b;
    // A transition has two inputs and is never run in place, so IsInPlace is not even asked when
    // there is a second frame.
    const bool inPlace = !second && process->IsInPlace() == 1;
    // In place, the output starts as a copy of the target's pixels, which are the input, since the
    // filter entry point passes one frame as both. Otherwise the inputs get guarded copies of
    // their own and the caller's memory is not shown to the plug-in.
    bool made = out.Make(*target, inPlace);
    if (made && !inPlace) {
        made = a.Make(*first, true) && (!second || b.Make(*second, true));
        call.first = &a.io;
        call.second = second ? &b.io : nullptr;
    } else {
        call.first = nullptr;
        call.second = nullptr;
    }
    if (!made) {
        process->Release();
        return static_cast<int32_t>(0x8007000E);
    }
    // The plug-in gets this copy of the description. out.io stays untouched as the reference for
    // SameFrame and as the source of the final copy.
    tNKVIDEOFRAMEIO given = out.io;
    call.out = &given;
    uint32_t code = 0;
    const uint32_t failed = Call(call, out.io, &code);
    process->Release();
    if (failed) {
        Fault(plugin, failed - 1, code, fault);
        return NKVFX_E_PLUGINFAILED;
    }
    // The first write to the caller's pixels, reached only when the checks have passed. After a
    // failure the target still holds what it held before.
    CGuardedFrame::Copy(*target, out.io);
    if (result)
        *result = call.result;
    return 0;
}

} // namespace

NKAPI int32_t NKCALL NkVideoPlugin_ApplyFilterAutoCooked(IUnknown*, IUnknown* plugin, IUnknown*, const float* values,
                                                         uint32_t count, const tNKVIDEORENDERINFO* info,
                                                         const tNKVIDEOFRAMEIO* frame, int32_t, uint32_t* result,
                                                         tNKVIDEOFXFAULT* fault)
{
    tCALL call = {};
    call.info = info;
    call.values = values;
    call.count = values ? count : 0;
    return Run(plugin, call, frame, frame, nullptr, result, fault);
}

NKAPI int32_t NKCALL NkVideoPlugin_ApplyTransitionCooked(IUnknown*, IUnknown* plugin, IUnknown*, const float* values,
                                                         uint32_t count, double progress,
                                                         const tNKVIDEORENDERINFO* info, const tNKVIDEOFRAMEIO* out,
                                                         const tNKVIDEOFRAMEIO* first, const tNKVIDEOFRAMEIO* second,
                                                         int32_t, uint32_t* result, tNKVIDEOFXFAULT* fault)
{
    // Run takes a null second frame to mean an effect, so it has to be refused here.
    if (!second)
        return static_cast<int32_t>(0x80070057);
    tCALL call = {};
    call.info = info;
    call.values = values;
    call.count = values ? count : 0;
    call.progress = progress;
    call.transition = 1;
    return Run(plugin, call, out, first, second, result, fault);
}

NKAPI int32_t NKCALL NkVideoFx_IsFaulted(IUnknown* plugin)
{
    return plugin && IsOut(plugin) ? 1 : 0;
}

NKAPI void NKCALL NkVideoFx_ForgetFaults(void)
{
    // The list is swapped out under the lock and released after it, because a last Release runs
    // the plug-in's own code, which may call back into these functions. The queue and the fault
    // count stay as they are.
    std::vector<IUnknown*> out;
    {
        tFAULTS& all = Faults();
        std::lock_guard<CSrwLock> lock(all.lock);
        out.swap(all.out);
    }
    for (IUnknown* p : out)
        p->Release();
}

// Hands out the oldest fault first. With S_FALSE the caller's struct is left untouched.
NKAPI HRESULT NKCALL NkVideoFx_TakeFault(tNKVIDEOFXFAULT* fault)
{
    if (!fault)
        return E_POINTER;
    tFAULTS& all = Faults();
    std::lock_guard<CSrwLock> lock(all.lock);
    if (all.queue.empty())
        return S_FALSE;
    *fault = all.queue.front();
    all.queue.pop_front();
    return S_OK;
}

// Returns how many values were written, at most the capacity: a plug-in with 4 parameters and room
// for 2 gives 2. A value the plug-in will not give reads as 0.
NKAPI int32_t NKCALL NkVideoPlugin_GetParamValues(IUnknown* plugin, float* values, int32_t capacity)
{
    INkVideoPlugIn* params = nullptr;
    if (!plugin || !values || capacity <= 0 ||
        FAILED(plugin->QueryInterface(IID_INkVideoPlugIn, reinterpret_cast<void**>(&params))) || !params)
        return 0;
    DWORD n = 0;
    params->GetParamCount(&n);
    const int32_t count = static_cast<int32_t>(n < static_cast<DWORD>(capacity) ? n : static_cast<DWORD>(capacity));
    for (int32_t i = 0; i < count; ++i)
        if (FAILED(params->GetParamValue(static_cast<DWORD>(i), &values[i])))
            values[i] = 0;
    params->Release();
    return count;
}

// A running total that goes up when a plug-in is taken out and does not go down when faults are
// forgotten, so a caller can compare it with the last value it saw.
NKAPI int32_t NKCALL NkVideoFx_GetFaultCount(void)
{
    return Faults().count.load(std::memory_order_acquire);
}
