// The built-in audio plug-ins' parameters and state.
#include "nk_paramplugin.h"

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

namespace {

const GUID kIID_IMediaParams = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};
const GUID kIID_IMediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};
// Parameter times are in reference time (100 ns).
const GUID kTimeFormatReference = {0x93AD712B, 0xDAA0, 0x4FFE, {0xBC, 0x81, 0xB0, 0xCE, 0x50, 0x0F, 0xCD, 0xD9}};
constexpr uint32_t kStateVersion = 1;
const wchar_t kPresetRoot[] = L"Software\\Tovin\\Plug-In Presets";
constexpr DWORD kPresetNameChars = 255;
constexpr HRESULT kOwnPreset = static_cast<HRESULT>(0x80070005);

// The key of a class's user presets (created when asked to).
HKEY OpenPresetKey(const GUID& clsid, bool create)
{
    wchar_t id[40] = {};
    StringFromGUID2(clsid, id, 40);
    wchar_t path[128];
    std::swprintf(path, 128, L"%ls\\%ls", kPresetRoot, id);
    HKEY key = nullptr;
    LONG r = create ? RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
                    : RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ | KEY_WRITE, &key);
    return r == ERROR_SUCCESS ? key : nullptr;
}

} // namespace

CNkParamPlugIn::CNkParamPlugIn(const GUID& clsid, uint32_t stateTag, const tNKPARAMDEF* params, DWORD count,
                               const tNKPRESETDEF* presets, DWORD presetCount)
    : m_clsid(clsid), m_tag(stateTag), m_params(params), m_count(count < kMaxParams ? count : kMaxParams),
      m_presets(presets), m_presetCount(presets ? presetCount : 0)
{
    for (DWORD i = 0; i < m_count; ++i)
        m_values[i] = m_params[i].neutral;
}

HRESULT CNkParamPlugIn::QueryInterface(REFIID iid, void** out)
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
    else if (iid == IID_INkPlugInLatency)
        *out = static_cast<INkPlugInLatency*>(this);
    else if (iid == IID_INkPlugInRun)
        *out = static_cast<INkPlugInRun*>(this);
    else if (iid == IID_INkPlugInPresets && m_presetCount)
        *out = static_cast<INkPlugInPresets*>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CNkParamPlugIn::AddRef()
{
    return static_cast<ULONG>(m_refs.AddRef());
}

ULONG CNkParamPlugIn::Release()
{
    LONG n = m_refs.Release();
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

HRESULT CNkParamPlugIn::GetParamCount(DWORD* count)
{
    if (!count)
        return E_POINTER;
    *count = m_count;
    return S_OK;
}

HRESULT CNkParamPlugIn::GetParamValue(DWORD index, float* value)
{
    if (!value)
        return E_POINTER;
    if (index >= m_count)
        return E_INVALIDARG;
    *value = m_values[index];
    return S_OK;
}

HRESULT CNkParamPlugIn::SetParamValue(DWORD index, float value)
{
    if (index >= m_count || !std::isfinite(value) || value < m_params[index].minimum || value > m_params[index].maximum)
        return E_INVALIDARG;
    if (value != m_values[index]) {
        m_values[index] = value;
        m_dirty = true;
        OnParamChanged(index);
    }
    return S_OK;
}

HRESULT CNkParamPlugIn::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

HRESULT CNkParamPlugIn::IsDirty()
{
    return m_dirty ? S_OK : S_FALSE;
}

// The state: tag, version, then every value; a state that does not fit the table is refused whole.
HRESULT CNkParamPlugIn::Load(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    uint32_t head[2];
    ULONG got = 0;
    if (FAILED(stream->Read(head, sizeof(head), &got)) || got != sizeof(head))
        return E_FAIL;
    if (head[0] != m_tag || head[1] != kStateVersion)
        return E_INVALIDARG;
    float values[kMaxParams];
    ULONG bytes = static_cast<ULONG>(m_count * sizeof(float));
    if (FAILED(stream->Read(values, bytes, &got)) || got != bytes)
        return E_FAIL;
    for (DWORD i = 0; i < m_count; ++i)
        if (!std::isfinite(values[i]) || values[i] < m_params[i].minimum || values[i] > m_params[i].maximum)
            return E_INVALIDARG;
    for (DWORD i = 0; i < m_count; ++i) {
        m_values[i] = values[i];
        OnParamChanged(i);
    }
    m_dirty = false;
    return S_OK;
}

HRESULT CNkParamPlugIn::Save(IStream* stream, BOOL clearDirty)
{
    if (!stream)
        return E_POINTER;
    uint32_t head[2] = {m_tag, kStateVersion};
    ULONG put = 0;
    HRESULT hr = stream->Write(head, sizeof(head), &put);
    if (SUCCEEDED(hr))
        hr = stream->Write(m_values, static_cast<ULONG>(m_count * sizeof(float)), &put);
    if (SUCCEEDED(hr) && clearDirty)
        m_dirty = false;
    return hr;
}

HRESULT CNkParamPlugIn::GetSizeMax(ULARGE_INTEGER* size)
{
    if (!size)
        return E_POINTER;
    size->QuadPart = 8 + m_count * sizeof(float);
    return S_OK;
}

HRESULT CNkParamPlugIn::GetParam(DWORD index, MP_DATA* value)
{
    return GetParamValue(index, value);
}

HRESULT CNkParamPlugIn::SetParam(DWORD index, MP_DATA value)
{
    return SetParamValue(index, value);
}

namespace {

constexpr DWORD kSegmentCurves = MP_CURVE_JUMP | MP_CURVE_LINEAR | MP_CURVE_SQUARE | MP_CURVE_INVSQUARE;

double SegmentValue(const MP_ENVELOPE_SEGMENT& s, double t)
{
    const double a = s.valStart, b = s.valEnd;
    if (s.iCurve == MP_CURVE_JUMP || t <= static_cast<double>(s.rtStart))
        return s.iCurve == MP_CURVE_JUMP && t >= static_cast<double>(s.rtEnd) ? b : a;
    if (t >= static_cast<double>(s.rtEnd))
        return b;
    const double u = (t - static_cast<double>(s.rtStart)) / static_cast<double>(s.rtEnd - s.rtStart);
    switch (s.iCurve) {
    case MP_CURVE_SQUARE: return a + (b - a) * u * u;
    case MP_CURVE_INVSQUARE: return b + (a - b) * (1.0 - u) * (1.0 - u);
    default: return a + (b - a) * u;
    }
}

} // namespace

HRESULT CNkParamPlugIn::AddEnvelope(DWORD index, DWORD count, MP_ENVELOPE_SEGMENT* segments)
{
    if (index >= m_count)
        return E_INVALIDARG;
    if (count && !segments)
        return E_POINTER;
    const tNKPARAMDEF& p = m_params[index];
    for (DWORD i = 0; i < count; ++i) {
        const MP_ENVELOPE_SEGMENT& s = segments[i];
        if (!(s.iCurve & kSegmentCurves) || (s.iCurve & (s.iCurve - 1)) || s.rtEnd < s.rtStart ||
            !std::isfinite(s.valStart) || !std::isfinite(s.valEnd))
            return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> hold(m_segLock);
    std::vector<MP_ENVELOPE_SEGMENT>& list = m_segments[index];
    for (DWORD i = 0; i < count; ++i) {
        MP_ENVELOPE_SEGMENT s = segments[i];
        s.valStart = std::clamp(s.valStart, p.minimum, p.maximum);
        s.valEnd = std::clamp(s.valEnd, p.minimum, p.maximum);
        // A segment takes over from its start: what was handed out from there on is replaced.
        while (!list.empty() && list.back().rtStart >= s.rtStart)
            list.pop_back();
        list.push_back(s);
    }
    return S_OK;
}

HRESULT CNkParamPlugIn::FlushEnvelope(DWORD index, REFERENCE_TIME start, REFERENCE_TIME end)
{
    if (index >= m_count)
        return E_INVALIDARG;
    if (end < start)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(m_segLock);
    std::vector<MP_ENVELOPE_SEGMENT>& list = m_segments[index];
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const MP_ENVELOPE_SEGMENT& s) { return s.rtStart >= start && s.rtStart < end; }),
               list.end());
    return S_OK;
}

float CNkParamPlugIn::ValueAt(DWORD index, DWORD frame) const
{
    const std::vector<MP_ENVELOPE_SEGMENT>& list = m_segments[index];
    if (list.empty())
        return m_values[index];
    const double t = TimeOfFrame(frame);
    // The last segment that has begun rules; before the first the set value holds.
    for (size_t i = list.size(); i-- > 0;)
        if (static_cast<double>(list[i].rtStart) <= t)
            return static_cast<float>(SegmentValue(list[i], t));
    return m_values[index];
}

DWORD CNkParamPlugIn::FramesToNextEdge(DWORD frame, DWORD limit) const
{
    DWORD steady = limit;
    const double t = TimeOfFrame(frame);
    for (DWORD p = 0; p < m_count; ++p)
        for (const MP_ENVELOPE_SEGMENT& s : m_segments[p])
            for (const REFERENCE_TIME edge : {s.rtStart, s.rtEnd}) {
                if (static_cast<double>(edge) <= t)
                    continue;
                // The first frame at or after the edge.
                const double at = std::ceil(static_cast<double>(edge) * m_rate / 1.0e7 - static_cast<double>(m_clock));
                const double frames = at - frame;
                if (frames >= 1.0 && frames < steady)
                    steady = static_cast<DWORD>(frames);
            }
    return steady;
}

HRESULT CNkParamPlugIn::Process(float* samples, DWORD frames, DWORD channels)
{
    std::lock_guard<std::mutex> hold(m_segLock);
    const HRESULT hr = Render(samples, frames, channels);
    m_clock += frames;
    // Segments that a later one has taken over from are done with.
    const double now = TimeOfFrame(0);
    for (DWORD p = 0; p < m_count; ++p) {
        std::vector<MP_ENVELOPE_SEGMENT>& list = m_segments[p];
        size_t done = 0;
        while (done + 1 < list.size() && static_cast<double>(list[done + 1].rtStart) <= now)
            ++done;
        if (done)
            list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(done));
    }
    return hr;
}

HRESULT CNkParamPlugIn::SetTimeFormat(GUID, MP_TIMEDATA)
{
    return E_NOTIMPL;
}

HRESULT CNkParamPlugIn::GetParamInfo(DWORD index, MP_PARAMINFO* info)
{
    if (!info)
        return E_POINTER;
    if (index >= m_count)
        return E_INVALIDARG;
    const tNKPARAMDEF& p = m_params[index];
    *info = MP_PARAMINFO{};
    info->mpType = MPT_FLOAT;
    info->mopCaps = MP_CAPS_CURVE_JUMP | MP_CAPS_CURVE_LINEAR | MP_CAPS_CURVE_SQUARE | MP_CAPS_CURVE_INVSQUARE;
    info->mpdMinValue = p.minimum;
    info->mpdMaxValue = p.maximum;
    info->mpdNeutralValue = p.neutral;
    std::wcsncpy(info->szLabel, p.label, 31);
    std::wcsncpy(info->szUnitText, p.units, 31);
    return S_OK;
}

// The label and the units, each terminated, then an empty text.
HRESULT CNkParamPlugIn::GetParamText(DWORD index, WCHAR** text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    if (index >= m_count)
        return E_INVALIDARG;
    size_t a = std::wcslen(m_params[index].label) + 1, b = std::wcslen(m_params[index].units) + 1;
    auto* p = static_cast<WCHAR*>(CoTaskMemAlloc((a + b + 1) * sizeof(WCHAR)));
    if (!p)
        return E_OUTOFMEMORY;
    std::memcpy(p, m_params[index].label, a * sizeof(WCHAR));
    std::memcpy(p + a, m_params[index].units, b * sizeof(WCHAR));
    p[a + b] = 0;
    *text = p;
    return S_OK;
}

HRESULT CNkParamPlugIn::GetNumTimeFormats(DWORD* count)
{
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT CNkParamPlugIn::GetSupportedTimeFormat(DWORD index, GUID* format)
{
    if (!format)
        return E_POINTER;
    if (index != 0)
        return E_INVALIDARG;
    *format = kTimeFormatReference;
    return S_OK;
}

HRESULT CNkParamPlugIn::GetCurrentTimeFormat(GUID* format, MP_TIMEDATA* data)
{
    if (!format || !data)
        return E_POINTER;
    *format = kTimeFormatReference;
    *data = 0;
    return S_OK;
}

HRESULT CNkParamPlugIn::GetLatency(DWORD* frames)
{
    if (!frames)
        return E_POINTER;
    *frames = Latency();
    return S_OK;
}

HRESULT CNkParamPlugIn::Start(DWORD, DWORD rate)
{
    // A rate outside what the filters are designed for runs them at the default rate.
    m_rate = rate >= 8000 && rate <= 384000 ? static_cast<double>(rate) : 48000.0;
    {
        // Plug-in time starts over with the run; the segments handed out for it stay.
        std::lock_guard<std::mutex> hold(m_segLock);
        m_clock = 0;
    }
    OnStart();
    return S_OK;
}

HRESULT CNkParamPlugIn::Stop()
{
    return S_OK;
}

HRESULT CNkParamPlugIn::GetTail(DWORD* frames)
{
    if (!frames)
        return E_POINTER;
    *frames = Tail();
    return S_OK;
}

std::vector<std::wstring> CNkParamPlugIn::UserPresetNames() const
{
    std::vector<std::wstring> names;
    HKEY key = OpenPresetKey(m_clsid, false);
    if (!key)
        return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[kPresetNameChars + 1];
        DWORD chars = kPresetNameChars + 1;
        if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, chars);
    }
    RegCloseKey(key);
    std::sort(names.begin(), names.end(),
              [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
    return names;
}

// A user preset is the values in the parameters' order; one of another size or out of range is
// damaged.
bool CNkParamPlugIn::ReadUserPreset(const std::wstring& name, float* values) const
{
    HKEY key = OpenPresetKey(m_clsid, false);
    if (!key)
        return false;
    DWORD type = 0, bytes = static_cast<DWORD>(m_count * sizeof(float));
    float read[kMaxParams];
    LONG r = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(read), &bytes);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || type != REG_BINARY || bytes != m_count * sizeof(float))
        return false;
    for (DWORD i = 0; i < m_count; ++i)
        if (!std::isfinite(read[i]) || read[i] < m_params[i].minimum || read[i] > m_params[i].maximum)
            return false;
    std::memcpy(values, read, m_count * sizeof(float));
    return true;
}

HRESULT CNkParamPlugIn::ApplyValues(const float* values)
{
    for (DWORD i = 0; i < m_count; ++i)
        if (!std::isfinite(values[i]) || values[i] < m_params[i].minimum || values[i] > m_params[i].maximum)
            return E_INVALIDARG;
    for (DWORD i = 0; i < m_count; ++i)
        SetParamValue(i, values[i]);
    return S_OK;
}

HRESULT CNkParamPlugIn::GetPresetCount(DWORD* count)
{
    if (!count)
        return E_POINTER;
    *count = m_presetCount + static_cast<DWORD>(UserPresetNames().size());
    return S_OK;
}

HRESULT CNkParamPlugIn::GetPresetName(DWORD index, wchar_t* name, DWORD chars)
{
    if (!name || !chars)
        return E_POINTER;
    std::wstring text;
    if (index < m_presetCount) {
        text = m_presets[index].name;
    } else {
        std::vector<std::wstring> user = UserPresetNames();
        if (index - m_presetCount >= user.size())
            return E_INVALIDARG;
        text = user[index - m_presetCount];
    }
    std::wcsncpy(name, text.c_str(), chars - 1);
    name[chars - 1] = 0;
    return S_OK;
}

HRESULT CNkParamPlugIn::SelectPreset(DWORD index)
{
    if (index < m_presetCount)
        return ApplyValues(m_presets[index].values);
    std::vector<std::wstring> user = UserPresetNames();
    if (index - m_presetCount >= user.size())
        return E_INVALIDARG;
    float values[kMaxParams];
    if (!ReadUserPreset(user[index - m_presetCount], values))
        return E_INVALIDARG;
    return ApplyValues(values);
}

HRESULT CNkParamPlugIn::GetCurrentPreset(DWORD* index)
{
    if (!index)
        return E_POINTER;
    auto same = [this](const float* values) {
        for (DWORD i = 0; i < m_count; ++i)
            if (values[i] != m_values[i])
                return false;
        return true;
    };
    for (DWORD i = 0; i < m_presetCount; ++i)
        if (same(m_presets[i].values)) {
            *index = i;
            return S_OK;
        }
    std::vector<std::wstring> user = UserPresetNames();
    for (size_t i = 0; i < user.size(); ++i) {
        float values[kMaxParams];
        if (ReadUserPreset(user[i], values) && same(values)) {
            *index = m_presetCount + static_cast<DWORD>(i);
            return S_OK;
        }
    }
    *index = 0xFFFFFFFFu;
    return S_FALSE;
}

HRESULT CNkParamPlugIn::SavePreset(const wchar_t* name)
{
    if (!name || !*name || std::wcslen(name) > kPresetNameChars)
        return E_INVALIDARG;
    for (DWORD i = 0; i < m_presetCount; ++i)
        if (_wcsicmp(m_presets[i].name, name) == 0)
            return kOwnPreset;
    HKEY key = OpenPresetKey(m_clsid, true);
    if (!key)
        return E_FAIL;
    LONG r = RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(m_values),
                            static_cast<DWORD>(m_count * sizeof(float)));
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r);
}

HRESULT CNkParamPlugIn::DeletePreset(const wchar_t* name)
{
    if (!name || !*name)
        return E_INVALIDARG;
    for (DWORD i = 0; i < m_presetCount; ++i)
        if (_wcsicmp(m_presets[i].name, name) == 0)
            return kOwnPreset;
    HKEY key = OpenPresetKey(m_clsid, false);
    if (!key)
        return E_INVALIDARG;
    LONG r = RegDeleteValueW(key, name);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? S_OK : E_INVALIDARG;
}
