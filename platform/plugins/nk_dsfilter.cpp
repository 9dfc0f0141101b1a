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
    std::vector<float>* pending = nullptr;   // when set, everything delivered is appended here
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
    if (b.pending) {
        const float* f = reinterpret_cast<const float*>(data);
        b.pending->insert(b.pending->end(), f, f + static_cast<size_t>(frames) * kChannels);
        b.received += frames;
        return S_OK;
    }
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

// A filter graph on this thread; an engine thread that starts a run turns COM on for itself first.
HRESULT CreateFilterGraph(IGraphBuilder** graph, IMediaControl** control)
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(graph));
    if (hr == CO_E_NOTINITIALIZED) {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(graph));
    }
    if (FAILED(hr))
        return hr;
    return (*graph)->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control));
}

// Without a clock a filter processes each block inside Receive, on the caller's thread.
void RemoveClock(IGraphBuilder* graph)
{
    IMediaFilter* mf = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf))) && mf) {
        mf->SetSyncSource(nullptr);
        mf->Release();
    }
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
    // The filter leaves this graph when the run ends: a track graph may take it for the next one.
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        TearDown();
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
        HRESULT hr = CreateFilterGraph(&m_graph, &m_control);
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
        RemoveClock(m_graph);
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

// A track's effect graph: the chain's filters in one filter graph, source -> filters -> sink. The
// sink keeps what the filters deliver; each call hands back what fits and keeps the rest pending.
class CDsTrackGraph final : public INkTrackGraph, public INkTrackGraphBuilder {
public:
    ~CDsTrackGraph()
    {
        ReleaseSource();
        for (IBaseFilter* f : m_filters)
            f->Release();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_INkTrackGraph)
            *out = static_cast<INkTrackGraph*>(this);
        else if (iid == IID_INkTrackGraphBuilder)
            *out = static_cast<INkTrackGraphBuilder*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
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

    // Builder.
    HRESULT STDMETHODCALLTYPE SetOption(DWORD option, DWORD value) override
    {
        if (option == NKGRAPHOPT_MAXFILTERS)
            m_maxFilters = std::clamp<DWORD>(value, 1, 256);
        else if (option == NKGRAPHOPT_DROPBYPASSED)
            m_dropBypassed = value != 0;
        else
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddFilter(IUnknown* filter) override
    {
        if (!filter)
            return E_POINTER;
        if (m_graph)
            return VFW_E_WRONG_STATE;
        if (m_filters.size() >= m_maxFilters)
            return S_FALSE;
        IBaseFilter* f = nullptr;
        if (FAILED(filter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f))) || !f)
            return E_NOINTERFACE;
        m_filters.push_back(f);
        m_bypassed.push_back(FALSE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFilterCount(DWORD* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<DWORD>(m_filters.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFilterBypass(DWORD index, BOOL bypassed) override
    {
        if (index >= m_bypassed.size())
            return E_INVALIDARG;
        const BOOL now = bypassed ? TRUE : FALSE;
        // A running graph is wired anew at its next reset.
        if (m_bypassed[index] != now && m_started)
            m_rewire = true;
        m_bypassed[index] = now;
        return S_OK;
    }

    // Graph.
    HRESULT STDMETHODCALLTYPE Prepare(const tWAVEFORMATEX* format, int64_t blockTime, DWORD, DWORD) override
    {
        const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(format);
        m_rate = wfx && wfx->nSamplesPerSec ? wfx->nSamplesPerSec : kDefaultRate;
        const int64_t frames = blockTime > 0 ? blockTime * m_rate / 10000000 : kMaxBlockFrames;
        m_blockFrames = static_cast<DWORD>(std::clamp<int64_t>(frames, 64, kMaxBlockFrames));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAutomationCallback(PFNNKGRAPHAUTOMATION callback, void* context) override
    {
        m_callback = callback;
        m_context = callback ? context : nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBuilder(INkTrackGraphBuilder** builder) override
    {
        if (!builder)
            return E_POINTER;
        *builder = static_cast<INkTrackGraphBuilder*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Start() override
    {
        if (m_graph)
            return m_control->Run();
        HRESULT hr = Connect();
        if (SUCCEEDED(hr) && m_graph)
            hr = m_control->Run();
        if (FAILED(hr))
            ReleaseSource();
        m_started = SUCCEEDED(hr);
        Reset();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        if (m_control)
            m_control->Stop();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseSource() override
    {
        if (m_control) {
            m_control->Stop();
            m_control->Release();
            m_control = nullptr;
        }
        if (m_graph) {
            for (IBaseFilter* f : m_joined)
                m_graph->RemoveFilter(f);
            m_graph->Release();
            m_graph = nullptr;
        }
        m_joined.clear();
        for (IPin* p : m_inputs)
            p->Release();
        m_inputs.clear();
        for (CHostFilter** f : {&m_source, &m_sink})
            if (*f) {
                (*f)->Release();
                *f = nullptr;
            }
        m_running = 0;
        return S_OK;
    }
    int32_t STDMETHODCALLTYPE ProcessInPlace(float* frames, int64_t position, int32_t count, BOOL reset) override
    {
        if (m_callback && count > 0)
            m_callback(m_context, position, count, reset ? 1 : 0);
        return Process(frames, frames, count, reset);
    }
    int32_t STDMETHODCALLTYPE Process(const float* source, float* destination, int32_t count, BOOL reset) override
    {
        if (reset) {
            Reset();
            if (m_rewire)
                Rewire();
        }
        if (count <= 0)
            return 0;
        if ((!source || !destination) || m_failed)
            return -1;
        if (!m_running) {
            // Nothing runs (every filter bypassed and left out): the block passes as it is.
            if (source != destination)
                std::memmove(destination, source, static_cast<size_t>(count) * kChannels * 4);
            return count;
        }
        // Every frame goes in before any comes out: destination may be the source itself.
        for (int32_t done = 0; done < count;) {
            const DWORD n = std::min<DWORD>(static_cast<DWORD>(count - done), m_blockFrames);
            const HRESULT hr = m_source->Pin()->Deliver(source + static_cast<size_t>(done) * kChannels, n);
            if (FAILED(hr)) {
                m_failed = true;
                m_lastFailure = hr;
                return -1;
            }
            done += static_cast<int32_t>(n);
        }
        m_in += count;
        return Pull(destination, count);
    }
    int32_t STDMETHODCALLTYPE Pull(float* destination, int32_t count) override
    {
        const size_t waiting = (m_pending.size() - m_taken) / kChannels;
        const int32_t n = static_cast<int32_t>(std::min<size_t>(waiting, count > 0 ? count : 0));
        if (n <= 0 || !destination)
            return 0;
        std::memcpy(destination, m_pending.data() + m_taken, static_cast<size_t>(n) * kChannels * 4);
        m_taken += static_cast<size_t>(n) * kChannels;
        m_out += n;
        if (m_taken == m_pending.size()) {
            m_pending.clear();
            m_taken = 0;
        } else if (m_taken > (1u << 16)) {
            m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(m_taken));
            m_taken = 0;
        }
        return n;
    }
    int32_t STDMETHODCALLTYPE GetLatency() override
    {
        return m_running ? static_cast<int32_t>(std::clamp<int64_t>(m_in - m_out, 0, 0x7FFFFFFF)) : 0;
    }
    int32_t STDMETHODCALLTYPE GetRunningCount() override { return m_running; }
    HRESULT STDMETHODCALLTYPE GetLastFailure() override { return m_lastFailure; }

private:
    // What the filters held and what waits is dropped: a new run starts from silence.
    void Reset()
    {
        for (IPin* p : m_inputs) {
            p->BeginFlush();
            p->EndFlush();
        }
        m_pending.clear();
        m_taken = 0;
        m_in = m_out = 0;
        m_failed = false;
    }
    // The filters connected again as their bypass now stands; a failure leaves the graph refusing.
    void Rewire()
    {
        m_rewire = false;
        ReleaseSource();
        HRESULT hr = Connect();
        if (SUCCEEDED(hr) && m_graph)
            hr = m_control->Run();
        if (FAILED(hr)) {
            ReleaseSource();
            m_failed = true;
            m_lastFailure = hr;
        }
    }
    HRESULT Connect()
    {
        std::vector<IBaseFilter*> chain;
        for (size_t i = 0; i < m_filters.size(); ++i)
            if (!m_bypassed[i])
                chain.push_back(m_filters[i]);
        // Nothing to connect when every filter is bypassed and left out.
        if (chain.empty() && m_dropBypassed)
            return S_OK;
        HRESULT hr = CreateFilterGraph(&m_graph, &m_control);
        if (FAILED(hr))
            return hr;
        m_source = new (std::nothrow) CHostFilter(PINDIR_OUTPUT, L"Track In");
        m_sink = new (std::nothrow) CHostFilter(PINDIR_INPUT, L"Track Out");
        if (!m_source || !m_sink)
            return E_OUTOFMEMORY;
        m_sink->sink.pending = &m_pending;
        for (IBaseFilter* f : {static_cast<IBaseFilter*>(m_source), static_cast<IBaseFilter*>(m_sink)}) {
            if (FAILED(hr = m_graph->AddFilter(f, nullptr)))
                return hr;
            m_joined.push_back(f);
        }
        // Bypassed filters stay loaded in the graph, unconnected, unless they are to be left out.
        for (size_t i = 0; i < m_filters.size(); ++i) {
            if (m_bypassed[i] && m_dropBypassed)
                continue;
            if (FAILED(hr = m_graph->AddFilter(m_filters[i], nullptr)))
                return hr;
            m_joined.push_back(m_filters[i]);
        }
        if (chain.empty())
            return S_OK;
        AM_MEDIA_TYPE mt;
        WAVEFORMATEX wfx;
        MakeType(&mt, &wfx, m_rate);
        IPin* from = m_source->Pin();
        from->AddRef();
        for (IBaseFilter* f : chain) {
            IPin* in = FindPin(f, PINDIR_INPUT);
            IPin* out = FindPin(f, PINDIR_OUTPUT);
            hr = in && out ? m_graph->ConnectDirect(from, in, &mt) : VFW_E_NOT_FOUND;
            from->Release();
            from = out;
            if (in)
                m_inputs.push_back(in);
            if (FAILED(hr)) {
                if (out)
                    out->Release();
                return hr;
            }
        }
        hr = m_graph->ConnectDirect(from, m_sink->Pin(), &mt);
        from->Release();
        if (FAILED(hr))
            return hr;
        RemoveClock(m_graph);
        m_running = static_cast<int32_t>(chain.size());
        return S_OK;
    }

    CNkRefCount m_refs;
    std::vector<IBaseFilter*> m_filters;
    std::vector<BOOL> m_bypassed;
    std::vector<IBaseFilter*> m_joined;   // in the graph, not counted
    std::vector<IPin*> m_inputs;          // the connected filters' input pins, counted
    DWORD m_maxFilters = 32;
    bool m_dropBypassed = true;
    DWORD m_rate = kDefaultRate;
    DWORD m_blockFrames = kMaxBlockFrames;
    PFNNKGRAPHAUTOMATION m_callback = nullptr;
    void* m_context = nullptr;
    IGraphBuilder* m_graph = nullptr;
    IMediaControl* m_control = nullptr;
    CHostFilter* m_source = nullptr;
    CHostFilter* m_sink = nullptr;
    int32_t m_running = 0;
    std::vector<float> m_pending;
    size_t m_taken = 0;
    int64_t m_in = 0, m_out = 0;
    bool m_failed = false;
    bool m_started = false;
    bool m_rewire = false;
    HRESULT m_lastFailure = S_OK;
};

} // namespace

HRESULT NKCALL NkAudio_CreateTrackGraph(INkTrackGraph** graph)
{
    if (!graph)
        return E_POINTER;
    *graph = new (std::nothrow) CDsTrackGraph();
    return *graph ? S_OK : E_OUTOFMEMORY;
}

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
