// The built-in plug-ins and the plug-in lists. The gain plug-in is an in-process COM object of our
// own: a track plug-in with one parameter, reachable through the media-parameter interface too, and
// its state saved through IPersistStream.
#include <windows.h>
#include "nkrefcount.h"
#include <medparam.h>
#include <objidl.h>

#include "nkplugin.h"
#include "nk_builtins.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

constexpr uint32_t kStateTag = 0x4E494147;   // "GAIN"
constexpr uint32_t kStateVersion = 1;
constexpr float kMaxGain = 4.0f;

const GUID kIID_IMediaParams = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};
const GUID kIID_IMediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};
// Parameter times are in reference time (100 ns).
const GUID kTimeFormatReference = {0x93AD712B, 0xDAA0, 0x4FFE, {0xBC, 0x81, 0xB0, 0xCE, 0x50, 0x0F, 0xCD, 0xD9}};

// One parameter counts for both interfaces that ask (the track plug-in's and the parameter info's).
class CGainPlugIn final : public INkTrackPlugIn, public IPersistStream, public IMediaParams, public IMediaParamInfo {
public:
    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_INkTrackPlugIn)
            *out = static_cast<INkTrackPlugIn*>(this);
        else if (iid == IID_IPersistStream || iid == IID_IPersist)
            *out = static_cast<IPersistStream*>(this);
        else if (iid == kIID_IMediaParams)
            *out = static_cast<IMediaParams*>(this);
        else if (iid == kIID_IMediaParamInfo)
            *out = static_cast<IMediaParamInfo*>(this);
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
        LONG n = m_refs.Release();
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

    // INkTrackPlugIn
    HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParamValue(DWORD index, float* value) override
    {
        if (!value)
            return E_POINTER;
        if (index != 0)
            return E_INVALIDARG;
        *value = m_gain;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetParamValue(DWORD index, float value) override
    {
        if (index != 0 || !std::isfinite(value) || value < 0.0f || value > kMaxGain)
            return E_INVALIDARG;
        if (value != m_gain) {
            m_gain = value;
            m_dirty = true;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Process(float* samples, DWORD frames, DWORD channels) override
    {
        if (!samples && frames)
            return E_POINTER;
        for (DWORD i = 0, n = frames * channels; i < n; ++i)
            samples[i] *= m_gain;
        return S_OK;
    }

    // IPersistStream
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = CLSID_NkGainPlugIn;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override
    {
        if (!stream)
            return E_POINTER;
        uint32_t head[2];
        float gain;
        ULONG got = 0;
        if (FAILED(stream->Read(head, sizeof(head), &got)) || got != sizeof(head))
            return E_FAIL;
        if (head[0] != kStateTag || head[1] != kStateVersion)
            return E_INVALIDARG;
        if (FAILED(stream->Read(&gain, sizeof(gain), &got)) || got != sizeof(gain))
            return E_FAIL;
        if (!std::isfinite(gain) || gain < 0.0f || gain > kMaxGain)
            return E_INVALIDARG;
        m_gain = gain;
        m_dirty = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override
    {
        if (!stream)
            return E_POINTER;
        uint32_t head[2] = {kStateTag, kStateVersion};
        ULONG put = 0;
        HRESULT hr = stream->Write(head, sizeof(head), &put);
        if (SUCCEEDED(hr))
            hr = stream->Write(&m_gain, sizeof(m_gain), &put);
        if (SUCCEEDED(hr) && clearDirty)
            m_dirty = false;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override
    {
        if (!size)
            return E_POINTER;
        size->QuadPart = 12;
        return S_OK;
    }

    // IMediaParams: the automation host reads and writes the gain here.
    HRESULT STDMETHODCALLTYPE GetParam(DWORD index, MP_DATA* value) override { return GetParamValue(index, value); }
    HRESULT STDMETHODCALLTYPE SetParam(DWORD index, MP_DATA value) override { return SetParamValue(index, value); }
    HRESULT STDMETHODCALLTYPE AddEnvelope(DWORD, DWORD, MP_ENVELOPE_SEGMENT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FlushEnvelope(DWORD, REFERENCE_TIME, REFERENCE_TIME) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTimeFormat(GUID, MP_TIMEDATA) override { return E_NOTIMPL; }

    // IMediaParamInfo
    HRESULT STDMETHODCALLTYPE GetParamInfo(DWORD index, MP_PARAMINFO* info) override
    {
        if (!info)
            return E_POINTER;
        if (index != 0)
            return E_INVALIDARG;
        *info = MP_PARAMINFO{};
        info->mpType = MPT_FLOAT;
        info->mopCaps = MP_CAPS_CURVE_JUMP | MP_CAPS_CURVE_LINEAR;
        info->mpdMinValue = 0.0f;
        info->mpdMaxValue = kMaxGain;
        info->mpdNeutralValue = 1.0f;
        std::wcscpy(info->szLabel, L"Gain");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParamText(DWORD index, WCHAR** text) override
    {
        if (!text)
            return E_POINTER;
        *text = nullptr;
        if (index != 0)
            return E_INVALIDARG;
        static const wchar_t kText[] = L"Gain\0\0";
        auto* p = static_cast<WCHAR*>(CoTaskMemAlloc(sizeof(kText)));
        if (!p)
            return E_OUTOFMEMORY;
        std::memcpy(p, kText, sizeof(kText));
        *text = p;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNumTimeFormats(DWORD* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSupportedTimeFormat(DWORD index, GUID* format) override
    {
        if (!format)
            return E_POINTER;
        if (index != 0)
            return E_INVALIDARG;
        *format = kTimeFormatReference;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentTimeFormat(GUID* format, MP_TIMEDATA* data) override
    {
        if (!format || !data)
            return E_POINTER;
        *format = kTimeFormatReference;
        *data = 0;
        return S_OK;
    }

private:
    CNkRefCount m_refs;
    float m_gain = 1.0f;
    bool m_dirty = false;
};

HRESULT CreateGain(void** out)
{
    auto* p = new (std::nothrow) CGainPlugIn();
    if (!p)
        return E_OUTOFMEMORY;
    *out = static_cast<INkTrackPlugIn*>(p);
    return S_OK;
}

const tNKBUILTIN kAudioBuiltIns[] = {
    {{CLSID_NkGainPlugIn, NKPLUGINF_TRACKFX | NKPLUGINF_BUILTIN | NKPLUGINF_AUTOMATABLE, L"Tovin Gain", 0}, CreateGain},
};

} // namespace

const tNKBUILTIN* NkBuiltIn_AudioTable(int32_t* count)
{
    *count = static_cast<int32_t>(sizeof(kAudioBuiltIns) / sizeof(kAudioBuiltIns[0]));
    return kAudioBuiltIns;
}
