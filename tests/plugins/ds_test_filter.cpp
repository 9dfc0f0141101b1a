// A DirectShow audio effect filter for the tests, in seven classes: good (halves the signal),
// failing (refuses every block), slow (waits 20 ms on every block, then halves it), block
// (halves it in whole blocks of 300 frames: it holds what does not fill one), throwing (throws
// from every block as a C++ plug-in of the platform's own compiler does), raising (the same
// with an exception code of its own) and throwing settings (halves the signal, but throws from
// every read or set of its parameter, from its settings' load and save and from its property
// pages; its parameter's description answers). It takes stereo 32-bit
// float, works in place on its input's samples and delivers them downstream in the same call. Its
// settings are one word that it keeps (IPersistStream); its one parameter (IMediaParams) is that
// word. DllRegisterServer files the classes in the audio effect filter category.
#include <windows.h>
#include <dshow.h>
#include <medparam.h>
#include <mmreg.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstring>
#include <cwchar>
#include <algorithm>
#include <new>
#include <vector>

#include "nkplugin.h"

namespace {

// The value indexes kClsids, kNames and g_Factories, so a new class needs an entry in each, at the
// same place, and kModes raised with it.
enum EMODE { kGood, kFailing, kSlow, kBlock, kThrowing, kRaising, kThrowingSettings };
constexpr int kModes = 7;
// What the platform's compiler raises for a C++ throw (its magic number, the object, its type),
// and a code of the plug-in's own without error severity.
constexpr DWORD kCppException = 0xE06D7363;
// The leading hex digit 6 is 0110 in bits: severity 01, not the 11 of an error, so a handler that
// tests for error severity does not match it. Bit 28, which RaiseException clears, is not set, so
// the code arrives unchanged.
constexpr DWORD kOwnCode = 0x6E6B0001;
constexpr size_t kBlockFrames = 300;   // not a divisor of the engine's blocks
// In EMODE's order: the last byte is the mode plus one. The render fixture repeats the first four
// as its kFilter constants, so a change here has to be made there too.
const GUID kClsids[kModes] = {
    {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x01}},
    {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x02}},
    {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x03}},
    {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x04}},
    {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x05}},
    {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x06}},
    {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x07}},
};
// Used twice: as the FriendlyName in the registry and as the name QueryFilterInfo gives.
const wchar_t* const kNames[kModes] = {L"Test Filter Half",     L"Test Filter Failing",  L"Test Filter Slow",
                                        L"Test Filter Block",    L"Test Filter Throwing", L"Test Filter Raising",
                                        L"Test Filter Throwing Settings"};
// QueryInterface answers to this and to kIID_IMediaParamInfo in the kThrowingSettings mode alone.
const GUID kIID_IMediaParams = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};
const GUID kIID_IMediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};
// Blocks the throwing and raising classes were given, all instances together.
LONG g_Blocks = 0;
// Calls of the throwing settings class's parameters, settings and pages.
LONG g_SettingsCalls = 0;

// What the platform's compiler raises for a C++ throw.
[[noreturn]] void Throw()
{
    // Static, so the address handed over as the thrown object stays valid while handlers look at
    // it after this frame has been unwound.
    static int thrown = 0;
    const ULONG_PTR what[3] = {0x19930520, reinterpret_cast<ULONG_PTR>(&thrown), 0};
    RaiseException(kCppException, EXCEPTION_NONCONTINUABLE, 3, what);
    // RaiseException is not declared as one that does not return; the loop keeps the [[noreturn]]
    // promise.
    for (;;) {
    }
}

// A call of the throwing settings class: counted, then thrown from.
void SettingsCall()
{
    // Counted first, since nothing after Throw runs.
    InterlockedIncrement(&g_SettingsCalls);
    Throw();
}
const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Set in DllMain; DllRegisterServer asks it for the path to file.
HMODULE g_Module = nullptr;
// Living CFilter objects. Pins and enumerators need no count of their own: a reference to either
// holds its filter.
LONG g_Objects = 0;

class CFilter;

// One end of the filter, both kinds in one class: m_dir decides what a pin may do. It lives inside
// its CFilter and has no reference count of its own, so whoever holds a pin holds the whole
// filter.
class CPin final : public IPin, public IMemInputPin {
public:
    CPin(CFilter* owner, PIN_DIRECTION dir) : m_owner(owner), m_dir(dir) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // Both bases derive from IUnknown, so the cast fixes which one is handed out: a caller
        // comparing IUnknown pointers must get the same one each time.
        if (iid == IID_IUnknown || iid == IID_IPin)
            *out = static_cast<IPin*>(this);
        else if (iid == IID_IMemInputPin && m_dir == PINDIR_INPUT)
            *out = static_cast<IMemInputPin*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // Counts on the owner, like every reference to a pin.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // Called on the output pin. The receiver has to accept the type first, then give its
    // IMemInputPin, through which Transform delivers. m_peer is set last, so a failed attempt
    // leaves this pin unconnected.
    HRESULT STDMETHODCALLTYPE Connect(IPin* receive, const AM_MEDIA_TYPE* mt) override
    {
        // A media type is required: this pin proposes none of its own.
        if (m_dir != PINDIR_OUTPUT || !receive || !mt)
            return E_UNEXPECTED;
        HRESULT hr = receive->ReceiveConnection(this, mt);
        if (FAILED(hr))
            return hr;
        if (FAILED(receive->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_input)))) {
            // The receiver has already noted the connection; it is told to drop it, or it would go
            // on holding this pin.
            receive->Disconnect();
            return VFW_E_NO_TRANSPORT;
        }
        // Samples pass through in place: the downstream pin is told the upstream allocator is used.
        m_peer = receive;
        m_peer->AddRef();
        return S_OK;
    }
    // The other half of Connect, called on the input pin by the upstream one. Major type and
    // subtype decide; the format block with rate and channels is not looked at.
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override
    {
        if (m_dir != PINDIR_INPUT || !connector || !mt)
            return E_UNEXPECTED;
        if (mt->majortype != MEDIATYPE_Audio || mt->subtype != kSubtypeFloat)
            return VFW_E_TYPE_NOT_ACCEPTED;
        m_peer = connector;
        // Held until Disconnect, which releases it.
        m_peer->AddRef();
        return S_OK;
    }
    // Releases what Connect or ReceiveConnection took. An output pin holds two references to its
    // peer, one for each interface; an input pin has m_input null. A second call finds nothing and
    // returns S_FALSE, so the filter's destructor can call it without asking whether the pin is
    // connected.
    HRESULT STDMETHODCALLTYPE Disconnect() override
    {
        if (m_input) {
            m_input->Release();
            m_input = nullptr;
        }
        if (!m_peer)
            return S_FALSE;
        m_peer->Release();
        m_peer = nullptr;
        return S_OK;
    }
    // The caller's pointer is written in both cases: null with VFW_E_NOT_CONNECTED, or the peer
    // with a reference that the caller must release.
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override
    {
        if (!pin)
            return E_POINTER;
        *pin = m_peer;
        if (!m_peer)
            return VFW_E_NOT_CONNECTED;
        m_peer->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* dir) override
    {
        if (!dir)
            return E_POINTER;
        *dir = m_dir;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR*) override { return E_NOTIMPL; }
    // Says yes to any type; the check that counts is in ReceiveConnection.
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
    // The pin has no allocator to offer, so the upstream side must bring its own.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** alloc) override
    {
        *alloc = nullptr;
        return VFW_E_NO_ALLOCATOR;
    }
    // Nothing to remember: Transform works on whichever sample it is handed and passes that same
    // sample on.
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample**, long, long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }

    // Null until the output pin is connected. No reference is added, so the pointer is good only
    // while the connection lasts.
    IMemInputPin* Downstream() const { return m_input; }

private:
    // Not counted: the owner contains the pin, and a counted pointer back would keep the filter
    // from ever being deleted.
    CFilter* m_owner;
    PIN_DIRECTION m_dir;
    IPin* m_peer = nullptr;
    // Set on the output pin only, by Connect.
    IMemInputPin* m_input = nullptr;
};

// The filter for all modes. A block enters through the input pin's Receive, is changed in
// Transform and leaves through the output pin's m_input, all within the caller's call. The pins
// and all interfaces share the one count in m_refs.
class CFilter final : public IBaseFilter, public IPersistStream, public IMediaParams, public IMediaParamInfo,
                      public ISpecifyPropertyPages {
public:
    // The object starts with one reference, which belongs to its creator. The pins merely store
    // the pointer here, so it does not matter that the filter is still being built.
    explicit CFilter(EMODE mode) : m_mode(mode), m_in(this, PINDIR_INPUT), m_out(this, PINDIR_OUTPUT)
    {
        InterlockedIncrement(&g_Objects);
    }
    // Reached from the last Release. Peers still connected are let go here, and the count that
    // DllCanUnloadNow reads drops last.
    ~CFilter()
    {
        m_in.Disconnect();
        m_out.Disconnect();
        InterlockedDecrement(&g_Objects);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // IPersist is a base of IBaseFilter and of IPersistStream; the IBaseFilter one is handed
        // out for it, and for IUnknown too, so the identity stays the same.
        if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter) {
            *out = static_cast<IBaseFilter*>(this);
            AddRef();
            return S_OK;
        }
        if (iid == IID_IPersistStream) {
            *out = static_cast<IPersistStream*>(this);
            AddRef();
            return S_OK;
        }
        // The other modes fall through to E_NOINTERFACE here, so a host sees them as filters
        // without parameters or property pages.
        if (m_mode == kThrowingSettings && (iid == kIID_IMediaParams || iid == kIID_IMediaParamInfo ||
                                            iid == IID_ISpecifyPropertyPages)) {
            if (iid == kIID_IMediaParams)
                *out = static_cast<IMediaParams*>(this);
            else if (iid == kIID_IMediaParamInfo)
                *out = static_cast<IMediaParamInfo*>(this);
            else
                *out = static_cast<ISpecifyPropertyPages*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The throwing settings class's parameter values and pages: every call throws.
    HRESULT STDMETHODCALLTYPE GetParam(DWORD, MP_DATA*) override { return SettingsCall(), E_FAIL; }
    // The comma expression gives the function a value to return; E_FAIL is not reached, because
    // SettingsCall does not return.
    HRESULT STDMETHODCALLTYPE SetParam(DWORD, MP_DATA) override { return SettingsCall(), E_FAIL; }
    HRESULT STDMETHODCALLTYPE AddEnvelope(DWORD, DWORD, MP_ENVELOPE_SEGMENT*) override { return SettingsCall(), E_FAIL; }
    HRESULT STDMETHODCALLTYPE FlushEnvelope(DWORD, REFERENCE_TIME, REFERENCE_TIME) override
    {
        return SettingsCall(), E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE SetTimeFormat(GUID, MP_TIMEDATA) override { return SettingsCall(), E_FAIL; }
    // Its description answers: the parameter can be found and automated.
    HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) override { return count ? (*count = 1, S_OK) : E_POINTER; }
    // Index 0 is the one parameter that GetParamCount announces; any other index, or a null
    // pointer, is E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE GetParamInfo(DWORD index, MP_PARAMINFO* info) override
    {
        if (!info || index != 0)
            return E_INVALIDARG;
        *info = MP_PARAMINFO{};
        info->mpType = MPT_FLOAT;
        // Jump is the one curve announced: a value changes at once, with no ramp.
        info->mopCaps = MP_CAPS_CURVE_JUMP;
        info->mpdMinValue = 0.0f;
        info->mpdMaxValue = 1.0f;
        info->mpdNeutralValue = 0.5f;
        std::wcscpy(info->szLabel, L"Word");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParamText(DWORD, WCHAR**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNumTimeFormats(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSupportedTimeFormat(DWORD, GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentTimeFormat(GUID*, MP_TIMEDATA*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID*) override { return SettingsCall(), E_FAIL; }
    // Its settings: one word, kept and given back as it was (0 until loaded).
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override
    {
        // Throws before the stream is touched.
        if (m_mode == kThrowingSettings)
            SettingsCall();
        // Read into a local first, so a short read cannot leave half a word in m_settings.
        uint32_t word = 0;
        ULONG got = 0;
        // An empty stream is accepted and leaves the word as it was: got is 0. With 4 bytes the
        // word is taken; with 2 the load fails.
        if (!stream || FAILED(stream->Read(&word, sizeof word, &got)) || (got && got != sizeof word))
            return E_FAIL;
        if (got)
            m_settings = word;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL) override
    {
        if (m_mode == kThrowingSettings)
            SettingsCall();
        ULONG put = 0;
        // A null stream, a failed write and a short write all come out as E_FAIL.
        return stream && SUCCEEDED(stream->Write(&m_settings, sizeof m_settings, &put)) && put == sizeof m_settings
                   ? S_OK
                   : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override
    {
        if (!size)
            return E_POINTER;
        // The exact size, 4 bytes, as Save writes nothing else.
        size->QuadPart = sizeof m_settings;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the object may be gone by the time it is returned.
        const LONG n = InterlockedDecrement(&m_refs);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override
    {
        *clsid = kClsids[m_mode];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        m_state = State_Stopped;
        // Frames left from this run must not come out at the start of the next one. Pause keeps
        // them.
        m_held.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Pause() override
    {
        m_state = State_Paused;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override
    {
        m_state = State_Running;
        return S_OK;
    }
    // The timeout is ignored: Stop, Pause and Run finish their change before they return, so there
    // is nothing to wait for.
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* state) override
    {
        *state = m_state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override
    {
        *clock = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** out) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR, IPin**) override { return VFW_E_NOT_FOUND; }
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override
    {
        std::wcsncpy(info->achName, kNames[m_mode], MAX_FILTER_NAME - 1);
        // wcsncpy writes no terminator when the name fills the room it was given, so the last
        // place is set here.
        info->achName[MAX_FILTER_NAME - 1] = 0;
        // The graph goes out with a reference of its own, which the caller releases; outside a
        // graph it is null.
        info->pGraph = m_graph;
        if (m_graph)
            m_graph->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR) override
    {
        // Kept without AddRef, as DirectShow asks of filters: the graph holds the filter, and a
        // counted pointer back would keep both alive. The graph passes null when it takes the
        // filter out.
        m_graph = graph;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

    // Changes the sample in its own buffer and hands it on, returning what the downstream pin
    // answers. The order of the checks matters: the failing class refuses even when stopped, while
    // the throwing and raising ones need a running filter before they count and raise.
    HRESULT Transform(IMediaSample* sample)
    {
        if (m_mode == kFailing)
            return E_FAIL;
        // Paused counts as wrong too: blocks are taken only after Run.
        if (m_state != State_Running)
            return VFW_E_WRONG_STATE;
        if (m_mode == kSlow)
            Sleep(20);
        if (m_mode == kThrowing || m_mode == kRaising) {
            // Counted before the exception, which leaves the function; TestFilter_TakeBlocks reads
            // the number.
            InterlockedIncrement(&g_Blocks);
            if (m_mode == kThrowing)
                Throw();
            // Raised with flags 0, so a handler may continue it; the block is then halved and
            // delivered like any other.
            RaiseException(kOwnCode, 0, 0, nullptr);
        }
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)))
            return E_POINTER;
        auto* f = reinterpret_cast<float*>(data);
        // Number of floats over both channels: 4096 bytes are 1024 floats, or 512 stereo frames.
        const long n = sample->GetActualDataLength() / 4;
        for (long i = 0; i < n; ++i)
            f[i] *= 0.5f;
        if (m_mode == kBlock) {
            // Works in whole blocks of 300 frames: holds what does not fill one, and may then deliver
            // more than it was given (within the sample's size).
            m_held.insert(m_held.end(), f, f + n);
            // The whole blocks that fit the sample's buffer, in frames. One block takes 4 * 2 *
            // 300 = 2400 bytes, so a buffer of 4096 bytes has room for one (300 frames) and one of
            // 8192 for three (900).
            const size_t room = static_cast<size_t>(sample->GetSize()) / (4 * 2 * kBlockFrames) * kBlockFrames;
            // Whole blocks held, capped by the room. With 512 frames to a sample and a large
            // buffer, the first call has 512 held, gives 300 and keeps 212; the second has 724,
            // gives 600 and keeps 124.
            const size_t frames = std::min(m_held.size() / 2 / kBlockFrames * kBlockFrames, room);
            // The input was copied into m_held above, so writing over the buffer loses nothing.
            std::copy(m_held.begin(), m_held.begin() + static_cast<long>(frames * 2), f);
            m_held.erase(m_held.begin(), m_held.begin() + static_cast<long>(frames * 2));
            // The length tells the receiver how much is valid: 300 frames are 2400 bytes. Without
            // it the old length would stand, and leftover input would be played after the block.
            sample->SetActualDataLength(static_cast<long>(frames * 2 * 4));
            // Less than a block is held, as after a first sample of 200 frames: that is success
            // with nothing to deliver, so the downstream pin is not called.
            if (!frames)
                return S_OK;
        }
        // Null while the output pin is unconnected; the caller then gets VFW_E_NOT_CONNECTED for a
        // block that has already been halved.
        IMemInputPin* next = m_out.Downstream();
        return next ? next->Receive(sample) : VFW_E_NOT_CONNECTED;
    }
    CPin* In() { return &m_in; }
    CPin* Out() { return &m_out; }
    void Flush() { m_held.clear(); }

private:
    LONG m_refs = 1;
    EMODE m_mode;
    // The settings word, 32 bits. Processing does not use it: the gain is a fixed 0.5.
    uint32_t m_settings = 0;
    CPin m_in, m_out;
    IFilterGraph* m_graph = nullptr;
    FILTER_STATE m_state = State_Stopped;
    // Interleaved stereo, already halved, oldest first. Filled in the block mode alone; emptied by
    // Stop and by a flush on the input pin.
    std::vector<float> m_held;
};

// Defined down here, as CFilter has to be complete. Forwarding the count means a pin pointer
// outlives the caller's filter pointer without dangling.
ULONG CPin::AddRef() { return m_owner->AddRef(); }
ULONG CPin::Release() { return m_owner->Release(); }
HRESULT CPin::QueryPinInfo(PIN_INFO* info)
{
    info->pFilter = m_owner;
    // The caller receives a counted filter pointer and has to release it.
    m_owner->AddRef();
    info->dir = m_dir;
    std::wcscpy(info->achName, m_dir == PINDIR_INPUT ? L"Input" : L"Output");
    return S_OK;
}
HRESULT CPin::BeginFlush()
{
    // Held frames belong to the stream being flushed. The output pin gets no flush from upstream
    // and ignores the call.
    if (m_dir == PINDIR_INPUT)
        m_owner->Flush();
    return S_OK;
}

// Data enters the filter here, on the thread of the upstream caller, which waits until Transform
// and everything downstream have returned.
HRESULT CPin::Receive(IMediaSample* sample)
{
    return sample ? m_owner->Transform(sample) : E_POINTER;
}

// Walks the two pins: m_at is 0 before the input pin, 1 before the output pin and 2 at the end. It
// holds the filter, since the pins it hands out are members of it.
class CPins final : public IEnumPins {
public:
    explicit CPins(CFilter* f) : m_filter(f) { m_filter->AddRef(); }
    ~CPins() { m_filter->Release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IEnumPins) {
            *out = static_cast<IEnumPins*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = InterlockedDecrement(&m_refs);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    // Each pin goes out with a reference for the caller. Asked for 3 from the start, it gives 2,
    // sets fetched to 2 and returns S_FALSE; asked again, it gives 0.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override
    {
        ULONG n = 0;
        while (n < count && m_at < 2) {
            pins[n] = m_at == 0 ? static_cast<IPin*>(m_filter->In()) : static_cast<IPin*>(m_filter->Out());
            pins[n]->AddRef();
            ++n;
            ++m_at;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        // May run past the end: Skip(3) from the start leaves 3 and returns S_FALSE, and Next then
        // gives nothing until Reset.
        m_at += static_cast<int>(count);
        return m_at <= 2 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_at = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** out) override
    {
        // The copy takes its own reference to the filter in the constructor and starts with a
        // count of one for the caller; the position is copied below.
        auto* e = new (std::nothrow) CPins(m_filter);
        if (!e)
            return E_OUTOFMEMORY;
        e->m_at = m_at;
        *out = e;
        return S_OK;
    }

private:
    LONG m_refs = 1;
    CFilter* m_filter;
    int m_at = 0;
};

// Stands after CPins because it needs the complete class. The enumerator's first reference is the
// caller's.
HRESULT CFilter::EnumPins(IEnumPins** out)
{
    *out = new (std::nothrow) CPins(this);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Makes filters of one mode. The factories are the static objects in g_Factories, so they are not
// counted or deleted.
class CFactory final : public IClassFactory {
public:
    explicit CFactory(EMODE mode) : m_mode(mode) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Constant answers: a caller may pair AddRef and Release as usual, but nothing hangs on the
    // numbers.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        // The filter answers QueryInterface itself and knows no outer object, so it cannot be
        // aggregated.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* f = new (std::nothrow) CFilter(m_mode);
        if (!f)
            return E_OUTOFMEMORY;
        const HRESULT hr = f->QueryInterface(iid, out);
        // Drops the creator's reference. If QueryInterface succeeded, the caller's remains; if the
        // interface is unknown, this was the last one and the filter is deleted.
        f->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    EMODE m_mode;
};

// In EMODE's order, because DllGetClassObject picks the factory by the index of the matching class
// id.
CFactory g_Factories[kModes] = {CFactory(kGood),     CFactory(kFailing), CFactory(kSlow),
                                CFactory(kBlock),    CFactory(kThrowing), CFactory(kRaising),
                                CFactory(kThrowingSettings)};

// A null name sets the key's default value. The size is in bytes and includes the terminator:
// "Both" is (4 + 1) * 2 = 10.
bool SetValue(const wchar_t* key, const wchar_t* name, const wchar_t* value)
{
    return RegSetKeyValueW(HKEY_CLASSES_ROOT, key, name, REG_SZ, value,
                           static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*)
{
    // Thread and process detach calls also come here and must leave the handle alone.
    if (reason == DLL_PROCESS_ATTACH)
        g_Module = module;
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    for (int i = 0; i < kModes; ++i)
        if (clsid == kClsids[i])
            return g_Factories[i].QueryInterface(iid, out);
    *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

// The blocks the throwing and raising classes were given since the last call (which starts the
// count again).
extern "C" __declspec(dllexport) LONG STDAPICALLTYPE TestFilter_TakeBlocks()
{
    // Read and cleared in one step, so a block counted on another thread at that moment lands in
    // this result or in the next, not between them.
    return InterlockedExchange(&g_Blocks, 0);
}

// The calls of the throwing settings class since the last call (which starts the count again).
extern "C" __declspec(dllexport) LONG STDAPICALLTYPE TestFilter_TakeSettingsCalls()
{
    return InterlockedExchange(&g_SettingsCalls, 0);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // A factory pointer does not hold the DLL: only living filters are counted.
    return g_Objects == 0 ? S_OK : S_FALSE;
}

// Writes two entries for each class: the COM server with the DLL's path, and the instance key
// under the filter category through which enumeration finds it. The first failed write ends it,
// and entries written before that stay.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(g_Module, path, MAX_PATH);
    for (int i = 0; i < kModes; ++i) {
        wchar_t id[64], key[256];
        StringFromGUID2(kClsids[i], id, 64);
        std::swprintf(key, 256, L"CLSID\\%ls\\InprocServer32", id);
        // InprocServer32 holds the DLL's path as its default value. Both lets COM create the
        // filter directly in either kind of apartment, without a proxy.
        if (!SetValue(key, nullptr, path) || !SetValue(key, L"ThreadingModel", L"Both"))
            return SELFREG_E_CLASS;
        // The instance key is named after the class id, so registering again overwrites the entry
        // instead of adding a second one.
        std::swprintf(key, 256, L"CLSID\\%ls\\Instance\\%ls", NKDSFILTER_CATEGORY_TEXT, id);
        if (!SetValue(key, L"CLSID", id) || !SetValue(key, L"FriendlyName", kNames[i]))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

// Takes out both entries of every class. The results of the deletes are ignored, so it also
// succeeds when nothing was registered or a registration stopped halfway.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    for (int i = 0; i < kModes; ++i) {
        wchar_t id[64], key[256];
        StringFromGUID2(kClsids[i], id, 64);
        std::swprintf(key, 256, L"CLSID\\%ls", id);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, key);
        // Only the class's own instance key goes; the category and the other filters in it stay.
        std::swprintf(key, 256, L"CLSID\\%ls\\Instance\\%ls", NKDSFILTER_CATEGORY_TEXT, id);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, key);
    }
    return S_OK;
}
