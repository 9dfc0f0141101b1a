// Track plug-ins made by the tests of the engine's defences: the common part (one interface, no
// parameters, counted), one that spoils what it gives back, and the master's equaliser set up.
#pragma once

#include <windows.h>

#include <atomic>
#include <limits>

#include "nkengine.h"
#include "nkplugin.h"

namespace audiotest {

// A track plug-in's interface without parameters; what Process does is the derived class's. It
// frees itself with its last reference unless LastReleased says otherwise.
class CTestPlugIn : public INkTrackPlugIn {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_INkTrackPlugIn) {
            *out = static_cast<INkTrackPlugIn*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0)
            LastReleased();
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) override { return *count = 0, S_OK; }
    HRESULT STDMETHODCALLTYPE GetParamValue(DWORD, float*) override { return E_INVALIDARG; }
    HRESULT STDMETHODCALLTYPE SetParamValue(DWORD, float) override { return E_INVALIDARG; }
    virtual ~CTestPlugIn() = default;

protected:
    virtual void LastReleased() { delete this; }
    bool Released() const { return refs_ <= 0; }

private:
    volatile LONG refs_ = 1;
};

// Spoils its output as its mode says: one NaN, infinity everywhere (full-scale DC where it reaches
// a fixed-point file), minus infinity at the block's end, or rubbish and a failure for an answer.
class CBadOutputPlugIn final : public CTestPlugIn {
public:
    enum Mode { ONE_NAN, ALL_INFINITE, NEGATIVE_INFINITY, FAILS };
    explicit CBadOutputPlugIn(Mode mode) : mode_(mode) {}
    HRESULT STDMETHODCALLTYPE Process(float* samples, DWORD frames, DWORD channels) override
    {
        ++calls;
        const DWORD n = frames * channels;
        switch (mode_) {
        case ONE_NAN: samples[n / 2] = std::numeric_limits<float>::quiet_NaN(); return S_OK;
        case ALL_INFINITE:
            for (DWORD i = 0; i < n; ++i)
                samples[i] = std::numeric_limits<float>::infinity();
            return S_OK;
        case NEGATIVE_INFINITY: samples[n - 1] = -std::numeric_limits<float>::infinity(); return S_OK;
        case FAILS:
            for (DWORD i = 0; i < n; ++i)
                samples[i] = 0.9f;
            return E_FAIL;
        }
        return S_OK;
    }
    static inline std::atomic<int> calls{0};   // Process calls, on any thread

private:
    Mode mode_;
};

// The master's graph becomes the built-in equaliser with its middle band raised 6 dB.
inline HRESULT SetMasterEqualiser(INKMixer* mixer)
{
    INKMixerStrip* master = nullptr;
    HRESULT hr = mixer->FindStrip(&master, NKSTRIP_MASTER, 0);
    if (FAILED(hr))
        return hr;
    IUnknown* eq = nullptr;
    hr = NkPlugIn_Create(&CLSID_NkEqPlugIn, &IID_IUnknown, reinterpret_cast<void**>(&eq));
    INkTrackPlugIn* bands = nullptr;
    if (SUCCEEDED(hr))
        hr = eq->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&bands));
    if (SUCCEEDED(hr)) {
        bands->SetParamValue(1, 6.0f);
        bands->Release();
        IUnknown* list[1] = {eq};
        hr = master->SetFxList(list, 1, nullptr);
    }
    if (eq)
        eq->Release();
    master->Release();
    return hr;
}

} // namespace audiotest
