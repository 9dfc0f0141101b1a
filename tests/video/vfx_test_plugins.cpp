// Video plug-ins of another maker, for the host's tests: an effect that inverts colours (in place),
// an effect that swaps red and blue (into a frame of its own), a wipe transition and a difference
// compositor. Each has a first parameter that says how it misbehaves:
//   0 draws well, 1 answers a failure, 2 gives back a frame of another size, 3 is slow (the
//   second parameter: milliseconds a frame), 4 writes through a null pointer, 5 raises an
//   exception of its own, 6 writes past the end of its frame, 7 gives colours that are no numbers.
// Every call counts itself, so that a test can tell how often the host ran it.
#include <windows.h>
#include <objidl.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <new>

#include "nkvideofx.h"

namespace {

// Builds four COM-style video plug-ins from one class, CTestPlugIn, whose drawing follows the
// table entry it was created for. A host walks the table by index through NkVideoPlugIn_Describe
// and gets an object by class id from NkVideoPlugIn_Create. Filter and Transition work with the
// parameter values passed in the call, not with the object's own m_values; they draw the whole
// frame first and then let Misbehave spoil it, fault or choose the answer. Saved states are one
// fixed block, written by Write and checked by Parse. The objects share a single call counter.
enum : int32_t {
    MODE_GOOD, MODE_FAIL, MODE_RESIZE, MODE_SLOW, MODE_CRASH, MODE_RAISE, MODE_OVERRUN, MODE_NAN, MODE_FRAMEDCRASH
};

// Picks the arithmetic inside CTestPlugIn, apart from the NKVPKIND value told to the host. Filter
// treats whatever is not KIND_INVERT as a swap, and Transition whatever is not KIND_WIPE as a
// difference, so a new kind needs a branch of its own.
enum : int32_t { KIND_INVERT, KIND_SWAP, KIND_WIPE, KIND_DIFFERENCE };

// Index 0 is the mode, index 1 the delay. The count also fixes the length of a saved state, 12 + 4
// * 2 = 20 bytes, so changing it makes states saved before unreadable.
constexpr DWORD kParams = 2;
constexpr uint32_t kTag = 0x54534654;   // "TFST"

struct tDESC {
    CLSID clsid;
    int32_t hostKind;   // NKVPKIND_*
    int32_t kind;
    const wchar_t* name;
};

// The position in this table is the index NkVideoPlugIn_Describe takes. Objects keep a reference
// to their entry, which holds because the table has static storage.
const tDESC kPlugIns[] = {
    {{0x7E1A0001, 0x51C2, 0x4B7D, {0x91, 0x3A, 0x0C, 0x55, 0x21, 0x6B, 0x8F, 0x01}}, NKVPKIND_EFFECT, KIND_INVERT,
     L"Test Maker Invert"},
    {{0x7E1A0002, 0x51C2, 0x4B7D, {0x91, 0x3A, 0x0C, 0x55, 0x21, 0x6B, 0x8F, 0x02}}, NKVPKIND_EFFECT, KIND_SWAP,
     L"Test Maker Swap"},
    {{0x7E1A0003, 0x51C2, 0x4B7D, {0x91, 0x3A, 0x0C, 0x55, 0x21, 0x6B, 0x8F, 0x03}}, NKVPKIND_TRANSITION, KIND_WIPE,
     L"Test Maker Wipe"},
    {{0x7E1A0004, 0x51C2, 0x4B7D, {0x91, 0x3A, 0x0C, 0x55, 0x21, 0x6B, 0x8F, 0x04}}, NKVPKIND_COMPOSITOR, KIND_DIFFERENCE,
     L"Test Maker Difference"},
};

// Atomic, so that calls from several threads are not lost. It goes up before the arguments are
// checked, so refused calls count too, and nothing here resets it: a test compares two readings.
std::atomic<LONG> g_Calls{0};

// The offset is signed and as wide as a pointer, so a negative pitch would walk backwards through
// memory. y is not checked against the height.
uint8_t* Row(const tNKVIDEOFRAMEIO* f, int32_t y)
{
    return f->pBits + static_cast<intptr_t>(f->nPitch) * y;
}

// Declines the exception, so the search goes on to the handler frames further out, which were
// there before the plug-in was called.
EXCEPTION_DISPOSITION __cdecl PassOn(EXCEPTION_RECORD*, void*, CONTEXT*, void*)
{
    return ExceptionContinueSearch;
}

// A handler frame on this function's stack at the head of the thread's chain, then a fault.
__attribute__((noinline)) void FaultInHandlerFrame()
{
    // Has the layout of the 32-bit x86 exception registration record, the link first and then the
    // handler, because the system reads it through fs:0.
    struct {
        void* next;
        void* handler;
    } frame;
    // The old head must be in the record before the record becomes the head, or the search would
    // lose the handlers beyond it.
    __asm__ volatile("movl %%fs:0, %0" : "=r"(frame.next));
    frame.handler = reinterpret_cast<void*>(PassOn);
    void* head = &frame;
    // The memory clobber makes the compiler store both fields before fs:0 points at them; it
    // cannot see that the system reads them.
    __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
    // The volatile pointer hides its null value from the optimiser, and the volatile target keeps
    // the write from being dropped.
    volatile int* volatile p = nullptr;
    *p = 1;
    // Not reached when the write faults. Whoever catches the fault then has to put the chain's
    // head back, which BadPlugInTest checks by comparing HandlerChain before and after.
    __asm__ volatile("movl %0, %%fs:0" : : "r"(frame.next) : "memory");
}

// The misbehaviour of a mode, after the frame was drawn; a failure to answer, or S_OK.
HRESULT Misbehave(int32_t mode, float delay, tNKVIDEOFRAMEIO* out)
{
    // The callers cut the mode from a float, so 1.9 counts as 1. Numbers outside the list fall to
    // the default and answer S_OK like MODE_GOOD.
    switch (mode) {
    case MODE_FAIL:
        return E_FAIL;
    case MODE_RESIZE:
        // Just the reported width changes, 128 to 64 for instance; the pixels and the pitch stay
        // as they were drawn.
        out->nWidth /= 2;
        return S_OK;
    case MODE_SLOW:
        // A negative float has no defined conversion to DWORD, so it becomes 0 first. A delay of
        // 2.9 sleeps for 2 milliseconds.
        Sleep(static_cast<DWORD>(delay > 0 ? delay : 0));
        return S_OK;
    case MODE_CRASH: {
        volatile int* volatile p = nullptr;
        *p = 1;
        return S_OK;
    }
    case MODE_FRAMEDCRASH:
        FaultInHandlerFrame();
        return S_OK;
    case MODE_RAISE:
        // BadPlugInTest expects this same code in dwCode. With flags 0 a handler may continue the
        // exception, and the call would then answer S_OK.
        RaiseException(0xE0001234u, 0, 0, nullptr);
        return S_OK;
    case MODE_OVERRUN: {
        // Row after row past the last one, as a plug-in with a wrong height would.
        volatile uint8_t* p = Row(out, out->nHeight - 1);
        // With a positive pitch this starts just below the last row and goes on for 16 * 4096 =
        // 65536 bytes, far enough to run into a protected page placed closely behind the frame.
        // The test expects it to end as an access violation.
        for (size_t i = 0; i < 16u * 4096u; ++i)
            p[static_cast<size_t>(out->nPitch) + i] = 0xEE;
        return S_OK;
    }
    case MODE_NAN:
        // A byte frame cannot hold a NaN, so there this mode draws well. In a float frame one bad
        // value, the first of the top row, has to be enough for the host to refuse it.
        if (out->nPixelType == 32)
            reinterpret_cast<float*>(Row(out, 0))[0] = std::numeric_limits<float>::quiet_NaN();
        return S_OK;
    default:
        return S_OK;
    }
}

// Counts its own references and deletes itself when the last is released. The count starts at 0,
// so a creator must call AddRef before it hands the object to code that releases it. m_host, when
// set, is a reference the object owns and gives up in the destructor.
class CTestPlugIn final : public INkVideoPlugIn, public INkVideoHostAware, public IPersistStream,
                          public INkVideoProcess {
public:
    explicit CTestPlugIn(const tDESC& desc) : m_desc(desc) {}
    ~CTestPlugIn()
    {
        if (m_host)
            m_host->Release();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // IUnknown is answered with the INkVideoPlugIn base each time: COM compares these pointers
        // to tell whether two interfaces belong to one object, and a cast straight to IUnknown
        // would be ambiguous among the bases.
        if (iid == IID_IUnknown || iid == IID_INkVideoPlugIn)
            *out = static_cast<INkVideoPlugIn*>(this);
        else if (iid == IID_INkVideoHostAware)
            *out = static_cast<INkVideoHostAware*>(this);
        else if (iid == IID_IPersistStream || iid == IID_IPersist)
            *out = static_cast<IPersistStream*>(this);
        else if (iid == IID_INkVideoProcess)
            *out = static_cast<INkVideoProcess*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The result is kept in a local because m_refs no longer exists after the delete.
        const LONG n = --m_refs;
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

    // INkVideoPlugIn
    HRESULT STDMETHODCALLTYPE GetKind(int32_t* kind) override
    {
        *kind = m_desc.hostKind;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) override
    {
        *count = kParams;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParamValue(DWORD index, float* value) override
    {
        if (index >= kParams)
            return E_INVALIDARG;
        *value = m_values[index];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetParamValue(DWORD index, float value) override
    {
        // A refused index or value leaves the stored parameters alone and sends the host no
        // notice.
        if (index >= kParams || !std::isfinite(value))
            return E_INVALIDARG;
        // Stored before the host is told, so a host that reads the parameter back from within
        // OnParamsChanged gets the new value.
        m_values[index] = value;
        INkVideoHostContext* host = nullptr;
        if (m_host && SUCCEEDED(m_host->QueryInterface(IID_INkVideoHostContext, reinterpret_cast<void**>(&host)))) {
            host->OnParamsChanged();
            host->Release();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckState(const void* state, DWORD size) override
    {
        return Parse(state, size, nullptr) ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE ReadStateParam(const void* state, DWORD size, DWORD index, float* value) override
    {
        // Parsed into a local array, so that looking into a state does not load it into the
        // object.
        float values[kParams];
        if (index >= kParams || !Parse(state, size, values))
            return E_INVALIDARG;
        *value = values[index];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE WriteState(const float* values, DWORD count, IStream* out) override
    {
        if (!values || count != kParams)
            return E_INVALIDARG;
        return Write(values, out);
    }

    // INkVideoHostAware
    HRESULT STDMETHODCALLTYPE SetHostContext(IUnknown* context) override
    {
        // The new reference is taken before the old one is dropped, so setting the same context
        // again cannot destroy it in between. Null just clears the stored one.
        if (context)
            context->AddRef();
        if (m_host)
            m_host->Release();
        m_host = context;
        return S_OK;
    }

    // IPersistStream
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override
    {
        *clsid = m_desc.clsid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override
    {
        uint8_t block[12 + 4 * kParams];
        ULONG got = 0;
        // A stream may succeed with fewer bytes than asked for, hence the check of got: 19 bytes
        // answer E_FAIL, while 20 bytes with a wrong header answer E_INVALIDARG. m_values keeps
        // its contents in both cases.
        if (!stream || FAILED(stream->Read(block, sizeof block, &got)) || got != sizeof block)
            return E_FAIL;
        return Parse(block, sizeof block, m_values) ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL) override { return Write(m_values, stream); }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override
    {
        size->QuadPart = 12 + 4 * kParams;
        return S_OK;
    }

    // INkVideoProcess
    HRESULT STDMETHODCALLTYPE IsInPlace() override { return m_desc.kind == KIND_INVERT ? 1 : 0; }
    HRESULT STDMETHODCALLTYPE Filter(const tNKVIDEORENDERINFO*, const float* values, DWORD count, tNKVIDEOFRAMEIO* out,
                                     const tNKVIDEOFRAMEIO* in, DWORD* result) override
    {
        ++g_Calls;
        if (!out || !values || count != kParams)
            return E_INVALIDARG;
        for (int32_t y = 0; y < out->nHeight; ++y) {
            uint8_t* d = Row(out, y);
            // Without an input frame the output row is also the source. That works because Pixel
            // copies a pixel before it writes it.
            const uint8_t* s = in ? Row(in, y) : d;
            for (int32_t x = 0; x < out->nWidth; ++x)
                Pixel(d, s, x, out->nPixelType);
        }
        *result = 0;
        // The frame is fully drawn even when the answer is a failure, so a test that finds the
        // picture unchanged knows the host dropped it.
        return Misbehave(static_cast<int32_t>(values[0]), values[1], out);
    }
    HRESULT STDMETHODCALLTYPE Transition(const tNKVIDEORENDERINFO*, const float* values, DWORD count, double progress,
                                         tNKVIDEOFRAMEIO* out, const tNKVIDEOFRAMEIO* first,
                                         const tNKVIDEOFRAMEIO* second, DWORD* result) override
    {
        ++g_Calls;
        if (!out || !first || !second || !values || count != kParams)
            return E_INVALIDARG;
        const size_t bpp = out->nPixelType == 32 ? 16 : 4;
        // The wipe: the second frame left of the edge, the first right of it.
        const int32_t edge = static_cast<int32_t>(progress * out->nWidth);
        for (int32_t y = 0; y < out->nHeight; ++y) {
            uint8_t* d = Row(out, y);
            const uint8_t* a = Row(first, y);
            const uint8_t* b = Row(second, y);
            // The edge is cut to a whole column: progress 0.25 at width 128 gives 32, so columns 0
            // to 31 show the second frame. Progress 0 shows the first frame alone, 1 the second.
            if (m_desc.kind == KIND_WIPE) {
                for (int32_t x = 0; x < out->nWidth; ++x)
                    std::memcpy(d + bpp * x, (x < edge ? b : a) + bpp * x, bpp);
            } else if (out->nPixelType == 32) {
                auto* df = reinterpret_cast<float*>(d);
                auto* af = reinterpret_cast<const float*>(a);
                auto* bf = reinterpret_cast<const float*>(b);
                // Alpha takes the larger value and not the difference, or two opaque frames would
                // give |1 - 1| = 0, a transparent one.
                for (int32_t i = 0; i < 4 * out->nWidth; ++i)
                    df[i] = i % 4 == 3 ? std::fmax(af[i], bf[i]) : std::fabs(af[i] - bf[i]);
            } else {
                // The smaller byte is taken from the larger, since a negative result would wrap
                // when cut to a byte: 10 and 30 give 20, not 236.
                for (int32_t i = 0; i < 4 * out->nWidth; ++i)
                    d[i] = static_cast<uint8_t>(i % 4 == 3 ? (a[i] > b[i] ? a[i] : b[i]) : (a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]));
            }
        }
        *result = 0;
        return Misbehave(static_cast<int32_t>(values[0]), values[1], out);
    }

private:
    void Pixel(uint8_t* d, const uint8_t* s, int32_t x, int32_t type) const
    {
        if (type == 32) {
            auto* df = reinterpret_cast<float*>(d) + 4 * x;
            auto* sf = reinterpret_cast<const float*>(s) + 4 * x;
            // Copied first because d and s may be the same pixel. A swap without the copy would
            // overwrite blue with red and then read that red back.
            const float px[4] = {sf[0], sf[1], sf[2], sf[3]};
            if (m_desc.kind == KIND_INVERT) {
                // The inverse of a premultiplied colour is alpha minus colour: at alpha 0.5 a
                // colour of 0.2 becomes 0.3, where 1 - 0.2 = 0.8 would exceed the alpha.
                for (int k = 0; k < 3; ++k)
                    df[k] = px[3] - px[k];   // premultiplied
                df[3] = px[3];
            } else {
                df[0] = px[2], df[1] = px[1], df[2] = px[0], df[3] = px[3];
            }
            return;
        }
        d += 4 * x;
        s += 4 * x;
        const uint8_t px[4] = {s[0], s[1], s[2], s[3]};
        if (m_desc.kind == KIND_INVERT) {
            d[0] = static_cast<uint8_t>(255 - px[0]), d[1] = static_cast<uint8_t>(255 - px[1]);
            d[2] = static_cast<uint8_t>(255 - px[2]), d[3] = px[3];
        } else {
            d[0] = px[2], d[1] = px[1], d[2] = px[0], d[3] = px[3];
        }
    }
    // Accepts a state when its length and all three header words match. With null values it just
    // checks, as CheckState needs; otherwise it fills values, and does so after the checks, so a
    // refused state changes nothing.
    static bool Parse(const void* state, DWORD size, float* values)
    {
        auto* p = static_cast<const uint8_t*>(state);
        if (!p || size != 12 + 4 * kParams)
            return false;
        uint32_t head[3];
        // Copied out because the state may come at an address not aligned for uint32_t.
        std::memcpy(head, p, sizeof head);
        if (head[0] != kTag || head[1] != 1 || head[2] != kParams)
            return false;
        if (values)
            std::memcpy(values, p + 12, 4 * kParams);
        return true;
    }
    static HRESULT Write(const float* values, IStream* stream)
    {
        if (!stream)
            return E_POINTER;
        const uint32_t head[3] = {kTag, 1, kParams};
        // Header and values are two writes; when the first fails its error is returned and the
        // values are not tried.
        HRESULT hr = stream->Write(head, sizeof head, nullptr);
        return SUCCEEDED(hr) ? stream->Write(values, 4 * kParams, nullptr) : hr;
    }

    std::atomic<LONG> m_refs{0};
    const tDESC& m_desc;
    float m_values[kParams] = {0, 0};
    IUnknown* m_host = nullptr;
};

} // namespace

extern "C" __declspec(dllexport) int32_t __cdecl NkVideoPlugIn_Describe(int32_t index, tNKVIDEOPLUGININFO* info)
{
    // A nonzero answer marks the end of the table: indices 0 to 3 succeed, 4 answers 1.
    if (index < 0 || index >= static_cast<int32_t>(sizeof kPlugIns / sizeof kPlugIns[0]))
        return 1;
    info->clsid = kPlugIns[index].clsid;
    info->nKind = kPlugIns[index].hostKind;
    // Names shorter than 259 characters are padded with zeros, which also ends the string, so
    // szName must have room for all 259.
    wcsncpy(info->szName, kPlugIns[index].name, 259);
    info->dwFlags = 0;
    return 0;
}

extern "C" __declspec(dllexport) int32_t __cdecl NkVideoPlugIn_Create(const CLSID* clsid, const IID* iid, void** out)
{
    if (!clsid || !iid || !out)
        return E_POINTER;
    *out = nullptr;
    for (const tDESC& d : kPlugIns)
        if (IsEqualCLSID(d.clsid, *clsid)) {
            auto* p = new (std::nothrow) CTestPlugIn(d);
            if (!p)
                return E_OUTOFMEMORY;
            // Holds the object while QueryInterface runs. On success the Release below leaves the
            // caller's reference as the last one; for an unknown interface it deletes the object,
            // and out stays null.
            p->AddRef();
            const HRESULT hr = p->QueryInterface(*iid, out);
            p->Release();
            return hr;
        }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// How often the plug-ins of this module drew (or tried to).
extern "C" __declspec(dllexport) int32_t __cdecl TestPlugIns_GetCallCount()
{
    return g_Calls.load();
}
