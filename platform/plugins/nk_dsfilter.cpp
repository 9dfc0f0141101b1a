// DirectShow filter plug-ins: transform filters registered in the audio effect filter category are
// listed with the audio plug-ins and run as track plug-ins. Each runs in a filter graph of its own
// (the system's), between a source filter that pushes the chain's block into the filter's input pin
// and a sink filter that takes what the filter delivers; both are ours. The graph runs without a
// clock, and the filter processes each block inside its input pin's Receive. Everything the
// wrapper does not answer itself (state, property pages, parameters) is the filter's.
#include <windows.h>
#include <dshow.h>
#include <mmreg.h>

#include "nkplugin.h"
#include "nkrefcount.h"
#include "nk_builtins.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

namespace {

const wchar_t kCategoryKey[] = L"CLSID\\" NKDSFILTER_CATEGORY_TEXT L"\\Instance";
const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr DWORD kDefaultRate = 48000;
constexpr WORD kChannels = 2;
constexpr long kMaxBlockFrames = 16384;

// The chain's format: stereo 32-bit float at the run's rate.
void MakeType(AM_MEDIA_TYPE* mt, WAVEFORMATEX* wfx, DWORD rate)
{
    std::memset(wfx, 0, sizeof(*wfx));
    wfx->wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    wfx->nChannels = kChannels;
    wfx->nSamplesPerSec = rate;
    wfx->wBitsPerSample = 32;
    wfx->nBlockAlign = kChannels * 4;
    wfx->nAvgBytesPerSec = rate * wfx->nBlockAlign;
    std::memset(mt, 0, sizeof(*mt));
    mt->majortype = MEDIATYPE_Audio;
    mt->subtype = kSubtypeFloat;
    mt->bFixedSizeSamples = TRUE;
    mt->lSampleSize = wfx->nBlockAlign;
    mt->formattype = FORMAT_WaveFormatEx;
    mt->cbFormat = sizeof(WAVEFORMATEX);
    mt->pbFormat = reinterpret_cast<BYTE*>(wfx);
}

// A copy of a media type that the receiver frees with CoTaskMemFree (format block included).
AM_MEDIA_TYPE* CopyType(const AM_MEDIA_TYPE& from)
{
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!mt)
        return nullptr;
    *mt = from;
    mt->pUnk = nullptr;
    mt->pbFormat = nullptr;
    if (from.cbFormat) {
        mt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(from.cbFormat));
        if (!mt->pbFormat) {
            CoTaskMemFree(mt);
            return nullptr;
        }
        std::memcpy(mt->pbFormat, from.pbFormat, from.cbFormat);
    }
    return mt;
}

class CHostFilter;

// One pin of a host filter: the source's output pin or the sink's input pin.
class CHostPin final : public IPin, public IMemInputPin {
public:
    CHostPin(CHostFilter* owner, PIN_DIRECTION dir) : m_owner(owner), m_dir(dir) {}
    ~CHostPin()
    {
        Disconnect();
        if (m_alloc)
            m_alloc->Release();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Connect(IPin* receive, const AM_MEDIA_TYPE* mt) override
    {
        if (!receive || !mt)
            return E_POINTER;
        if (m_dir != PINDIR_OUTPUT)
            return E_UNEXPECTED;
        if (m_peer)
            return VFW_E_ALREADY_CONNECTED;
        m_type = *mt;
        HRESULT hr = receive->ReceiveConnection(this, mt);
        if (FAILED(hr))
            return hr;
        IMemInputPin* input = nullptr;
        hr = receive->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
        if (FAILED(hr) || !input) {
            receive->Disconnect();
            return VFW_E_NO_TRANSPORT;
        }
        // The filter's allocator when it offers one, else the system's.
        IMemAllocator* alloc = nullptr;
        if (FAILED(input->GetAllocator(&alloc)) || !alloc)
            hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                  reinterpret_cast<void**>(&alloc));
        if (SUCCEEDED(hr) && alloc) {
            ALLOCATOR_PROPERTIES want = {1, kMaxBlockFrames * kChannels * 4, 4, 0}, got = {};
            hr = alloc->SetProperties(&want, &got);
            if (SUCCEEDED(hr) && got.cbBuffer < want.cbBuffer)
                hr = VFW_E_SIZENOTSET;
            if (SUCCEEDED(hr))
                hr = input->NotifyAllocator(alloc, FALSE);
        }
        if (FAILED(hr) || !alloc) {
            if (alloc)
                alloc->Release();
            input->Release();
            receive->Disconnect();
            return FAILED(hr) ? hr : E_FAIL;
        }
        m_alloc = alloc;
        m_input = input;
        m_peer = receive;
        m_peer->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override
    {
        if (!connector || !mt)
            return E_POINTER;
        if (m_dir != PINDIR_INPUT)
            return E_UNEXPECTED;
        if (m_peer)
            return VFW_E_ALREADY_CONNECTED;
        if (mt->majortype != MEDIATYPE_Audio || mt->subtype != kSubtypeFloat || mt->cbFormat < sizeof(WAVEFORMATEX))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
        if (wfx->nChannels != kChannels || wfx->wBitsPerSample != 32)
            return VFW_E_TYPE_NOT_ACCEPTED;
        m_type = *mt;
        m_peer = connector;
        m_peer->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Disconnect() override
    {
        if (!m_peer)
            return S_FALSE;
        m_peer->Release();
        m_peer = nullptr;
        if (m_input) {
            m_input->Release();
            m_input = nullptr;
        }
        return S_OK;
    }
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
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* mt) override
    {
        if (!mt)
            return E_POINTER;
        if (!m_peer)
            return VFW_E_NOT_CONNECTED;
        AM_MEDIA_TYPE* copy = CopyType(m_type);
        if (!copy)
            return E_OUTOFMEMORY;
        *mt = *copy;
        CoTaskMemFree(copy);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* dir) override
    {
        if (!dir)
            return E_POINTER;
        *dir = m_dir;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override
    {
        if (!id)
            return E_POINTER;
        *id = static_cast<LPWSTR>(CoTaskMemAlloc(8 * sizeof(wchar_t)));
        if (!*id)
            return E_OUTOFMEMORY;
        std::wcscpy(*id, m_dir == PINDIR_INPUT ? L"In" : L"Out");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* mt) override
    {
        return mt && mt->majortype == MEDIATYPE_Audio && mt->subtype == kSubtypeFloat ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** out) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // The sink's input.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** alloc) override
    {
        if (!alloc)
            return E_POINTER;
        *alloc = nullptr;
        return VFW_E_NO_ALLOCATOR;   // the upstream pin brings its own
    }
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, long count, long* done) override
    {
        HRESULT hr = S_OK;
        long i = 0;
        for (; i < count && hr == S_OK; ++i)
            hr = Receive(samples[i]);
        if (done)
            *done = i;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }

    // The source's output: one block through the filter downstream, in place.
    HRESULT Deliver(const float* samples, DWORD frames)
    {
        if (!m_input || !m_alloc)
            return VFW_E_NOT_CONNECTED;
        IMediaSample* sample = nullptr;
        HRESULT hr = m_alloc->GetBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr) || !sample)
            return FAILED(hr) ? hr : E_FAIL;
        BYTE* data = nullptr;
        const long bytes = static_cast<long>(frames * kChannels * 4);
        if (FAILED(sample->GetPointer(&data)) || !data || sample->GetSize() < bytes) {
            sample->Release();
            return E_OUTOFMEMORY;
        }
        std::memcpy(data, samples, static_cast<size_t>(bytes));
        sample->SetActualDataLength(bytes);
        sample->SetSyncPoint(TRUE);
        hr = m_input->Receive(sample);
        sample->Release();
        return hr;
    }
    HRESULT Commit(bool on) { return m_alloc ? (on ? m_alloc->Commit() : m_alloc->Decommit()) : S_OK; }
    IPin* Peer() const { return m_peer; }

private:
    CHostFilter* m_owner;
    PIN_DIRECTION m_dir;
    IPin* m_peer = nullptr;
    IMemInputPin* m_input = nullptr;
    IMemAllocator* m_alloc = nullptr;
    AM_MEDIA_TYPE m_type = {};
};

// Where the sink puts what the filter delivered.
struct tSINKBUFFER {
    float* data = nullptr;
    DWORD capacity = 0;   // frames
    DWORD received = 0;
};

class CHostFilter final : public IBaseFilter {
public:
    CHostFilter(PIN_DIRECTION dir, const wchar_t* name) : m_pin(this, dir) { std::wcsncpy(m_name, name, 31); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter) {
            *out = static_cast<IBaseFilter*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = m_refs.Release();
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = GUID_NULL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        m_state = State_Stopped;
        return m_pin.Commit(false);
    }
    HRESULT STDMETHODCALLTYPE Pause() override
    {
        const HRESULT hr = m_pin.Commit(true);
        if (SUCCEEDED(hr))
            m_state = State_Paused;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override
    {
        if (m_state == State_Stopped) {
            const HRESULT hr = Pause();
            if (FAILED(hr))
                return hr;
        }
        m_state = State_Running;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* state) override
    {
        if (!state)
            return E_POINTER;
        *state = m_state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override
    {
        if (!clock)
            return E_POINTER;
        *clock = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** out) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR, IPin** pin) override
    {
        if (!pin)
            return E_POINTER;
        *pin = &m_pin;
        m_pin.AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override
    {
        if (!info)
            return E_POINTER;
        std::wcsncpy(info->achName, m_name, MAX_FILTER_NAME - 1);
        info->achName[MAX_FILTER_NAME - 1] = 0;
        info->pGraph = m_graph;
        if (m_graph)
            m_graph->AddRef();
        return S_OK;
    }
    // The graph holds the filter; the filter does not hold the graph.
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR) override
    {
        m_graph = graph;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

    CHostPin* Pin() { return &m_pin; }
    tSINKBUFFER sink;

private:
    CNkRefCount m_refs;
    CHostPin m_pin;
    IFilterGraph* m_graph = nullptr;
    FILTER_STATE m_state = State_Stopped;
    wchar_t m_name[32] = {};
};

// The pin lives inside its filter and counts on it.
HRESULT CHostPin::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPin) {
        *out = static_cast<IPin*>(this);
    } else if (iid == IID_IMemInputPin && m_dir == PINDIR_INPUT) {
        *out = static_cast<IMemInputPin*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}
ULONG CHostPin::AddRef() { return m_owner->AddRef(); }
ULONG CHostPin::Release() { return m_owner->Release(); }

HRESULT CHostPin::QueryPinInfo(PIN_INFO* info)
{
    if (!info)
        return E_POINTER;
    info->pFilter = m_owner;
    m_owner->AddRef();
    info->dir = m_dir;
    std::wcscpy(info->achName, m_dir == PINDIR_INPUT ? L"In" : L"Out");
    return S_OK;
}

HRESULT CHostPin::Receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data)
        return E_POINTER;
    tSINKBUFFER& b = m_owner->sink;
    const DWORD frames = static_cast<DWORD>(std::max<long>(sample->GetActualDataLength(), 0)) / (kChannels * 4);
    const DWORD room = b.capacity > b.received ? b.capacity - b.received : 0;
    const DWORD n = std::min(frames, room);
    if (n && b.data)
        std::memcpy(b.data + static_cast<size_t>(b.received) * kChannels, data, static_cast<size_t>(n) * kChannels * 4);
    b.received += n;
    return S_OK;
}

// An enumerator over a fixed list of counted objects (pins) or of one media type.
class CPinEnum final : public IEnumPins {
public:
    explicit CPinEnum(IPin* pin) : m_pin(pin) { m_pin->AddRef(); }
    ~CPinEnum() { m_pin->Release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IEnumPins) {
            *out = static_cast<IEnumPins*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = m_refs.Release();
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override
    {
        if (!pins)
            return E_POINTER;
        ULONG n = 0;
        if (count && !m_done) {
            pins[0] = m_pin;
            m_pin->AddRef();
            m_done = true;
            n = 1;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        if (count)
            m_done = true;
        return m_done && count > 1 ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_done = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** out) override
    {
        if (!out)
            return E_POINTER;
        auto* e = new (std::nothrow) CPinEnum(m_pin);
        if (!e)
            return E_OUTOFMEMORY;
        e->m_done = m_done;
        *out = e;
        return S_OK;
    }

private:
    CNkRefCount m_refs;
    IPin* m_pin;
    bool m_done = false;
};

// The host's pins offer no types of their own: the connection's type is always given.
class CNoTypes final : public IEnumMediaTypes {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IEnumMediaTypes) {
            *out = static_cast<IEnumMediaTypes*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = m_refs.Release();
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE**, ULONG* fetched) override
    {
        if (fetched)
            *fetched = 0;
        return count ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** out) override
    {
        if (!out)
            return E_POINTER;
        *out = new (std::nothrow) CNoTypes();
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    CNkRefCount m_refs;
};

HRESULT CHostPin::EnumMediaTypes(IEnumMediaTypes** out)
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CNoTypes();
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CHostFilter::EnumPins(IEnumPins** out)
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CPinEnum(&m_pin);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The filter's first pin of a direction, counted.
IPin* FindPin(IBaseFilter* filter, PIN_DIRECTION want)
{
    IEnumPins* e = nullptr;
    if (FAILED(filter->EnumPins(&e)) || !e)
        return nullptr;
    IPin* found = nullptr;
    IPin* pin = nullptr;
    while (!found && e->Next(1, &pin, nullptr) == S_OK && pin) {
        PIN_DIRECTION dir;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == want)
            found = pin;
        else
            pin->Release();
        pin = nullptr;
    }
    e->Release();
    return found;
}

class CDsFilterTrackPlugIn final : public INkTrackPlugIn, public INkPlugInRun {
public:
    explicit CDsFilterTrackPlugIn(IBaseFilter* filter) : m_filter(filter) {}
    ~CDsFilterTrackPlugIn()
    {
        TearDown();
        m_filter->Release();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_INkTrackPlugIn) {
            *out = static_cast<INkTrackPlugIn*>(this);
        } else if (iid == IID_INkPlugInRun) {
            *out = static_cast<INkPlugInRun*>(this);
        } else {
            return m_filter->QueryInterface(iid, out);
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = m_refs.Release();
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

    // Parameters are the filter's own (its parameter interfaces, when it has them).
    HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParamValue(DWORD, float*) override { return E_INVALIDARG; }
    HRESULT STDMETHODCALLTYPE SetParamValue(DWORD, float) override { return E_INVALIDARG; }

    HRESULT STDMETHODCALLTYPE Process(float* samples, DWORD frames, DWORD channels) override
    {
        if (!samples && frames)
            return E_POINTER;
        if (channels != kChannels)
            return S_OK;   // the filter is connected for stereo: other blocks pass it by
        if (!m_running) {
            const HRESULT hr = Start(2, m_rate);
            if (FAILED(hr))
                return hr;
        }
        for (DWORD done = 0; done < frames;) {
            const DWORD n = std::min<DWORD>(frames - done, kMaxBlockFrames);
            float* at = samples + static_cast<size_t>(done) * kChannels;
            m_sink->sink = {at, n, 0};
            const HRESULT hr = m_source->Pin()->Deliver(at, n);
            const DWORD got = m_sink->sink.received;
            m_sink->sink = {};
            if (FAILED(hr))
                return hr;
            // A filter that delivered less than it was given leaves silence for the rest.
            if (got < n)
                std::fill(at + static_cast<size_t>(got) * kChannels, at + static_cast<size_t>(n) * kChannels, 0.0f);
            done += n;
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Start(DWORD, DWORD rate) override
    {
        if (!rate)
            rate = kDefaultRate;
        if (m_running && rate == m_rate)
            return S_OK;
        TearDown();
        m_rate = rate;
        HRESULT hr = Build();
        if (SUCCEEDED(hr))
            hr = m_control->Run();
        if (FAILED(hr)) {
            TearDown();
            return hr;
        }
        m_running = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        if (m_running && m_control)
            m_control->Stop();
        m_running = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTail(DWORD* frames) override
    {
        if (!frames)
            return E_POINTER;
        *frames = 0;
        return S_OK;
    }

private:
    // The graph: source -> filter -> sink, at the run's rate, without a clock.
    HRESULT Build()
    {
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      reinterpret_cast<void**>(&m_graph));
        if (hr == CO_E_NOTINITIALIZED) {
            // An engine thread that starts a run: COM stays on for the thread, which the graph lives on.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&m_graph));
        }
        if (FAILED(hr))
            return hr;
        hr = m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_control));
        if (FAILED(hr))
            return hr;
        m_source = new (std::nothrow) CHostFilter(PINDIR_OUTPUT, L"Chain In");
        m_sink = new (std::nothrow) CHostFilter(PINDIR_INPUT, L"Chain Out");
        if (!m_source || !m_sink)
            return E_OUTOFMEMORY;
        if (FAILED(hr = m_graph->AddFilter(m_source, L"Chain In")) || FAILED(hr = m_graph->AddFilter(m_filter, L"Effect")) ||
            FAILED(hr = m_graph->AddFilter(m_sink, L"Chain Out")))
            return hr;
        IPin* in = FindPin(m_filter, PINDIR_INPUT);
        IPin* out = FindPin(m_filter, PINDIR_OUTPUT);
        AM_MEDIA_TYPE mt;
        WAVEFORMATEX wfx;
        MakeType(&mt, &wfx, m_rate);
        hr = in && out ? m_graph->ConnectDirect(m_source->Pin(), in, &mt) : VFW_E_NOT_FOUND;
        if (SUCCEEDED(hr))
            hr = m_graph->ConnectDirect(out, m_sink->Pin(), &mt);
        if (in)
            in->Release();
        if (out)
            out->Release();
        if (FAILED(hr))
            return hr;
        IMediaFilter* mf = nullptr;
        if (SUCCEEDED(m_graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf))) && mf) {
            mf->SetSyncSource(nullptr);
            mf->Release();
        }
        return S_OK;
    }
    void TearDown()
    {
        if (m_control) {
            m_control->Stop();
            m_control->Release();
            m_control = nullptr;
        }
        if (m_graph) {
            for (IBaseFilter* f : {static_cast<IBaseFilter*>(m_source), m_filter, static_cast<IBaseFilter*>(m_sink)})
                if (f)
                    m_graph->RemoveFilter(f);
            m_graph->Release();
            m_graph = nullptr;
        }
        for (CHostFilter** f : {&m_source, &m_sink})
            if (*f) {
                (*f)->Release();
                *f = nullptr;
            }
        m_running = false;
    }

    CNkRefCount m_refs;
    IBaseFilter* m_filter;
    IGraphBuilder* m_graph = nullptr;
    IMediaControl* m_control = nullptr;
    CHostFilter* m_source = nullptr;
    CHostFilter* m_sink = nullptr;
    DWORD m_rate = kDefaultRate;
    bool m_running = false;
};

} // namespace

int NkDsFilter_Scan(tNKDMOENTRY* entries, int capacity)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kCategoryKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    int n = 0;
    wchar_t sub[128];
    for (DWORD i = 0; n < capacity; ++i) {
        DWORD chars = 128;
        if (RegEnumKeyExW(key, i, sub, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        wchar_t text[64] = {}, name[64] = {};
        DWORD bytes = sizeof(text) - sizeof(wchar_t);
        DWORD type = 0;
        if (RegGetValueW(key, sub, L"CLSID", RRF_RT_REG_SZ, &type, text, &bytes) != ERROR_SUCCESS)
            continue;
        bytes = sizeof(name) - sizeof(wchar_t);
        if (RegGetValueW(key, sub, L"FriendlyName", RRF_RT_REG_SZ, &type, name, &bytes) != ERROR_SUCCESS || !name[0])
            continue;
        CLSID clsid;
        if (FAILED(CLSIDFromString(text, &clsid)))
            continue;
        entries[n].clsid = clsid;
        std::wcsncpy(entries[n].szName, name, 63);
        entries[n].szName[63] = 0;
        ++n;
    }
    RegCloseKey(key);
    return n;
}

HRESULT NkDsFilter_CreateTrackPlugIn(const GUID& clsid, void** unknown)
{
    *unknown = nullptr;
    IBaseFilter* filter = nullptr;
    const HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    if (FAILED(hr) || !filter)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    auto* p = new (std::nothrow) CDsFilterTrackPlugIn(filter);
    if (!p) {
        filter->Release();
        return E_OUTOFMEMORY;
    }
    *unknown = static_cast<INkTrackPlugIn*>(p);
    return S_OK;
}
