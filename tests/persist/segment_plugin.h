// A test plug-in with the DirectX Media Objects parameter interfaces: one parameter whose type and
// curve capabilities the test chooses, and a record of every segment handed to it and every flush.
// Modes: it takes segments, it refuses them (E_NOTIMPL), or its calls fail.
#pragma once

#include <windows.h>
#include <medparam.h>

#include "nkparamui.h"

#include <vector>

namespace persisttest {

const GUID kIID_IMediaParamInfoTest = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};
const GUID kIID_IMediaParamsTest = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};

// Stands in for an effect with a single parameter and keeps what the host sends in public members
// for the test to read. It lives on the test's stack, so the object has to outlast every pointer
// the host still holds.
class CSegmentPlugIn : public IMediaParams, public IMediaParamInfo, public INkParamsSetUICallback {
public:
    enum Mode { kTakes, kRefuses, kFails };
    struct Flush {
        DWORD param;
        REFERENCE_TIME start, end;
    };

    // The mode is fixed for the object's life and steers AddEnvelope and FlushEnvelope alone;
    // plain SetParam calls succeed in all three.
    CSegmentPlugIn(MP_TYPE type, DWORD caps, Mode mode = kTakes) : m_type(type), m_caps(caps), m_mode(mode) {}

    // Each interface is a separate base with its own address, hence the casts. IUnknown is
    // answered with the IMediaParams base, because COM wants the same pointer for it every time.
    // The callback interface is refused until OfferWindow has been called.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == kIID_IMediaParamsTest)
            *out = static_cast<IMediaParams*>(this);
        else if (iid == kIID_IMediaParamInfoTest)
            *out = static_cast<IMediaParamInfo*>(this);
        else if (iid == IID_INkParamsSetUICallback && m_window)
            *out = static_cast<INkParamsSetUICallback*>(this);
        else
            return *out = nullptr, E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    // Counts but never deletes; the count starts at 1 for the test itself.
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }   // on the test's stack

    HRESULT STDMETHODCALLTYPE GetParam(DWORD, MP_DATA* v) override { return *v = m_value, S_OK; }
    HRESULT STDMETHODCALLTYPE SetParam(DWORD, MP_DATA v) override { return m_value = v, ++sets, S_OK; }
    // A refusal records nothing, while a failing call first stores all its segments and then
    // reports E_FAIL, so a test can still see what was sent. The parameter index is not kept.
    HRESULT STDMETHODCALLTYPE AddEnvelope(DWORD param, DWORD count, MP_ENVELOPE_SEGMENT* segs) override
    {
        if (m_mode == kRefuses)
            return E_NOTIMPL;
        for (DWORD i = 0; i < count; ++i)
            segments.push_back(segs[i]);
        return m_mode == kFails ? E_FAIL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE FlushEnvelope(DWORD param, REFERENCE_TIME start, REFERENCE_TIME end) override
    {
        // Recorded in all modes, also when the call then fails. A plug-in that refuses segments
        // still accepts the flush.
        flushes.push_back({param, start, end});
        return m_mode == kFails ? E_FAIL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetTimeFormat(GUID, MP_TIMEDATA) override { return S_OK; }

    // The plug-in's window keeps the host's callback.
    HRESULT STDMETHODCALLTYPE SetUICallback(INkParamsUICallback* callback) override
    {
        // The new callback is referenced before the old one is released, so setting the same one
        // again cannot drop its last reference. Null gives up the stored callback.
        if (callback)
            callback->AddRef();
        if (window)
            window->Release();
        window = callback;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* n) override { return *n = 1, S_OK; }
    HRESULT STDMETHODCALLTYPE GetParamInfo(DWORD, MP_PARAMINFO* info) override
    {
        *info = {};
        // Type and capabilities are the test's choice; the range is fixed at 0 to 10 with neutral
        // value 1, whatever index is asked for.
        info->mpType = m_type;
        info->mopCaps = m_caps;
        info->mpdMinValue = 0.0f;
        info->mpdMaxValue = 10.0f;
        info->mpdNeutralValue = 1.0f;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParamText(DWORD, WCHAR** text) override { return *text = nullptr, E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNumTimeFormats(DWORD* n) override { return *n = 0, S_OK; }
    HRESULT STDMETHODCALLTYPE GetSupportedTimeFormat(DWORD, GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentTimeFormat(GUID*, MP_TIMEDATA*) override { return E_NOTIMPL; }

    void OfferWindow() { m_window = true; }
    INkParamsUICallback* window = nullptr;
    std::vector<MP_ENVELOPE_SEGMENT> segments;
    std::vector<Flush> flushes;
    int sets = 0;

private:
    ULONG m_refs = 1;
    MP_TYPE m_type;
    DWORD m_caps;
    Mode m_mode;
    bool m_window = false;
    MP_DATA m_value = 0;
};

} // namespace persisttest
