// Audio effect media objects registered with the system: the scan that lists them and the track
// plug-in that runs one on the chain's float samples. The wrapper answers the track plug-in
// interface itself and hands every other interface (state, parameters, property pages) to the
// media object, so the object's own page and state stay what the object makes them.
#include <windows.h>
#include "nkrefcount.h"
#include <dmoreg.h>
#include <medparam.h>
#include <mediaobj.h>
#include <mmreg.h>

#include "nkplugin.h"
#include "nk_builtins.h"

#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

namespace {

const GUID kCategoryAudioEffect = {0xF3602B3F, 0x0592, 0x48DF, {0xA4, 0xCD, 0x67, 0x47, 0x21, 0xE7, 0xEB, 0xEB}};
const GUID kIID_IMediaObject = {0xD8AD0F58, 0x5494, 0x4102, {0x97, 0xC5, 0xEC, 0x79, 0x8E, 0x59, 0xBC, 0xF4}};
const GUID kIID_IMediaObjectInPlace = {0x651B9AD0, 0x0FC7, 0x4AA9, {0x95, 0x38, 0xD8, 0x99, 0x31, 0x01, 0x07, 0x41}};
const GUID kIID_IMediaBuffer = {0x59EFF8B9, 0x938C, 0x4A26, {0x82, 0xF2, 0x95, 0xCB, 0x84, 0xCD, 0xC8, 0x37}};
const GUID kIID_IMediaParams = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};
const GUID kIID_IMediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};
const GUID kMediaTypeAudio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// The first field is the wave format tag 3, which is WAVE_FORMAT_IEEE_FLOAT, so this subtype
// agrees with the wFormatTag that SetFormat fills in.
const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kFormatWaveEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// The chain's sample rate is not part of the track plug-in call; media objects run at this rate.
constexpr DWORD kDmoRate = 48000;

// A buffer over the chain's own samples, for objects that only process through buffers.
class CSampleBuffer final : public IMediaBuffer {
public:
    // The length starts at 0, not at max: an input buffer must be given its length before the
    // object reads it, while an output buffer starts empty and is filled by the object.
    CSampleBuffer(BYTE* data, DWORD max) : m_data(data), m_max(max) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == kIID_IMediaBuffer) {
            *out = static_cast<IMediaBuffer*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    // Lives on the caller's stack: the last release does not free it.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(m_refs.Release()); }
    HRESULT STDMETHODCALLTYPE SetLength(DWORD length) override
    {
        // Refusing a length above the capacity keeps m_length <= m_max, so a reader never runs
        // past the wrapped memory.
        if (length > m_max)
            return E_INVALIDARG;
        m_length = length;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* max) override
    {
        if (!max)
            return E_POINTER;
        *max = m_max;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE** data, DWORD* length) override
    {
        // Either pointer may be null when the caller wants just the other value; Process reads the
        // output length this way.
        if (data)
            *data = m_data;
        if (length)
            *length = m_length;
        return S_OK;
    }

private:
    CNkRefCount m_refs;
    BYTE* m_data;
    DWORD m_max;
    DWORD m_length = 0;
};

// Asks the media object once, at construction, for each interface it can use, and keeps null for
// those it lacks; the methods choose their path by these pointers. Process agrees a format first,
// then runs the object in place if it can, or else through a pair of buffers.
class CDmoTrackPlugIn final : public INkTrackPlugIn {
public:
    // Takes over the caller's reference on inner without adding one. Each successful query adds a
    // reference of its own, and the destructor gives all of them back.
    explicit CDmoTrackPlugIn(IUnknown* inner) : m_inner(inner)
    {
        void* p = nullptr;
        if (SUCCEEDED(inner->QueryInterface(kIID_IMediaObject, &p)))
            m_object = static_cast<IMediaObject*>(p);
        if (SUCCEEDED(inner->QueryInterface(kIID_IMediaObjectInPlace, &p)))
            m_inPlace = static_cast<IMediaObjectInPlace*>(p);
        if (SUCCEEDED(inner->QueryInterface(kIID_IMediaParams, &p)))
            m_params = static_cast<IMediaParams*>(p);
        if (SUCCEEDED(inner->QueryInterface(kIID_IMediaParamInfo, &p)))
            m_info = static_cast<IMediaParamInfo*>(p);
    }
    ~CDmoTrackPlugIn()
    {
        for (IUnknown* u : {static_cast<IUnknown*>(m_info), static_cast<IUnknown*>(m_params),
                            static_cast<IUnknown*>(m_inPlace), static_cast<IUnknown*>(m_object), m_inner})
            if (u)
                u->Release();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_INkTrackPlugIn) {
            *out = static_cast<INkTrackPlugIn*>(this);
            AddRef();
            return S_OK;
        }
        return m_inner->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because m_refs is gone once the object has deleted itself.
        LONG n = m_refs.Release();
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

    HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        // An object without parameter information counts as having no parameters, which is a
        // success and not an error.
        return m_info ? m_info->GetParamCount(count) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParamValue(DWORD index, float* value) override
    {
        if (!value)
            return E_POINTER;
        return m_params ? m_params->GetParam(index, value) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE SetParamValue(DWORD index, float value) override
    {
        return m_params ? m_params->SetParam(index, value) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE Process(float* samples, DWORD frames, DWORD channels) override
    {
        if (!samples && frames)
            return E_POINTER;
        if (!frames || !channels)
            return S_OK;
        // m_channels is 0 until a format is agreed, so the first block with samples always
        // negotiates. Later blocks do so only when the channel count changes, or on every block
        // while the object keeps refusing.
        if (channels != m_channels && !SetFormat(channels))
            return S_FALSE;   // the object refuses the chain's format: the samples pass unchanged
        // For example, 480 stereo frames are 480 * 2 * 4 = 3840 bytes.
        DWORD bytes = frames * channels * sizeof(float);
        auto* data = reinterpret_cast<BYTE*>(samples);
        // In-place processing works directly on the chain's samples and needs no copy; the
        // object's own result code goes back to the caller.
        if (m_inPlace)
            return m_inPlace->Process(bytes, data, 0, DMO_INPLACE_NORMAL);
        if (!m_object)
            return S_FALSE;
        // Sized in floats, not bytes. The vector keeps its capacity when a block is smaller, so
        // memory is allocated only when a block is larger than those before it.
        m_scratch.resize(frames * channels);
        CSampleBuffer in(data, bytes);
        // Without this the object would see an empty input, since a new buffer reports length 0.
        in.SetLength(bytes);
        HRESULT hr = m_object->ProcessInput(0, &in, 0, 0, 0);
        if (FAILED(hr))
            return hr;
        // The output goes to separate memory because the input buffer still wraps samples, and the
        // object may read them until it has produced its output.
        CSampleBuffer out(reinterpret_cast<BYTE*>(m_scratch.data()), bytes);
        DMO_OUTPUT_DATA_BUFFER od{};
        od.pBuffer = &out;
        DWORD status = 0;
        hr = m_object->ProcessOutput(0, 1, &od, &status);
        if (FAILED(hr))
            return hr;
        DWORD got = 0;
        out.GetBufferAndLength(nullptr, &got);
        // Copies what the object produced, at most one block. With 0 bytes produced, the chain's
        // samples stay as they came in.
        std::memcpy(samples, m_scratch.data(), got < bytes ? got : bytes);
        return S_OK;
    }

private:
    // Offers the object one float format for both input and output, so the samples can return to
    // the chain without conversion. True means that m_channels now holds the agreed count.
    bool SetFormat(DWORD channels)
    {
        if (!m_object)
            return false;
        WAVEFORMATEX wf{};
        wf.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        wf.nChannels = static_cast<WORD>(channels);
        wf.nSamplesPerSec = kDmoRate;
        wf.wBitsPerSample = 32;
        // A frame holds one 4-byte float per channel: stereo gives 8 bytes a frame, and 8 * 48000
        // = 384000 bytes a second below.
        wf.nBlockAlign = static_cast<WORD>(channels * 4);
        wf.nAvgBytesPerSec = kDmoRate * wf.nBlockAlign;
        DMO_MEDIA_TYPE mt{};
        mt.majortype = kMediaTypeAudio;
        mt.subtype = kSubtypeFloat;
        mt.bFixedSizeSamples = TRUE;
        mt.lSampleSize = wf.nBlockAlign;
        mt.formattype = kFormatWaveEx;
        mt.cbFormat = sizeof(wf);
        // The media type borrows the local wf, so there is no format block to free afterwards.
        mt.pbFormat = reinterpret_cast<BYTE*>(&wf);
        // The output type is offered only once the input type is accepted. If either is refused,
        // the count goes back to 0, so a format agreed earlier is no longer taken as current and
        // the next block negotiates again.
        if (FAILED(m_object->SetInputType(0, &mt, 0)) || FAILED(m_object->SetOutputType(0, &mt, 0))) {
            m_channels = 0;
            return false;
        }
        m_channels = channels;
        return true;
    }

    CNkRefCount m_refs;
    // Owned reference, never null: interfaces the wrapper does not answer itself are asked of it.
    IUnknown* m_inner;
    IMediaObject* m_object = nullptr;
    IMediaObjectInPlace* m_inPlace = nullptr;
    IMediaParams* m_params = nullptr;
    IMediaParamInfo* m_info = nullptr;
    // The channel count of the agreed format; 0 means none.
    DWORD m_channels = 0;
    std::vector<float> m_scratch;
};

} // namespace

namespace {

// Whether the object can be made here: a registered object whose code is missing or fails (a
// system's resampler without its decoder libraries) is not offered.
bool CanCreate(const CLSID& clsid)
{
    // Makes the object and releases it at once. COM must already be running on this thread, which
    // NkDmo_Scan sees to before it calls here.
    IMediaObject* object = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kIID_IMediaObject,
                                reinterpret_cast<void**>(&object))) || !object)
        return false;
    object->Release();
    return true;
}

} // namespace

int NkDmo_Scan(tNKDMOENTRY* entries, int capacity)
{
    // The scan may run on a thread that has not started COM: started for the scan then.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IEnumDMO* e = nullptr;
    int n = 0;
    if (SUCCEEDED(DMOEnum(kCategoryAudioEffect, 0, 0, nullptr, 0, nullptr, &e)) && e) {
        CLSID clsid;
        WCHAR* name = nullptr;
        DWORD fetched = 0;
        // The capacity is tested first, so entries[n] is always inside the array and a capacity of
        // 0 fetches nothing.
        while (n < capacity && e->Next(1, &clsid, &name, &fetched) == S_OK && fetched == 1) {
            entries[n].clsid = clsid;
            std::wcsncpy(entries[n].szName, name ? name : L"", 63);
            // wcsncpy writes no terminator when the name has 63 or more characters, so the last of
            // the 64 places is set here.
            entries[n].szName[63] = 0;
            // The enumerator allocates each name with the COM allocator and leaves it to the
            // caller to free, also for entries that are then skipped.
            CoTaskMemFree(name);
            name = nullptr;
            // Only a named object that can be created advances n. A rejected one leaves its data
            // in the slot, to be overwritten by the next; slots from the returned count on are
            // therefore not valid entries.
            if (entries[n].szName[0] && CanCreate(clsid))
                ++n;
        }
        // Released before CoUninitialize, while COM is still running for the scan.
        e->Release();
    }
    // A successful CoInitializeEx, including S_FALSE for a thread already started, must be
    // balanced. If the thread runs in another mode the call fails, and the scan goes on in that
    // mode with nothing to undo.
    if (SUCCEEDED(com))
        CoUninitialize();
    return n;
}

// Unlike the scan, this does not start COM: the calling thread must have done so. On failure
// *unknown stays null.
HRESULT NkDmo_CreateTrackPlugIn(const GUID& clsid, void** unknown)
{
    *unknown = nullptr;
    IUnknown* inner = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&inner));
    if (FAILED(hr))
        return hr;
    auto* p = new (std::nothrow) CDmoTrackPlugIn(inner);
    if (!p) {
        // The constructor never ran, so the reference on inner still belongs to this function.
        inner->Release();
        return E_OUTOFMEMORY;
    }
    *unknown = static_cast<INkTrackPlugIn*>(p);
    return S_OK;
}
