// A track plug-in that spoils what it gives back, for the tests of the engine's defence: one NaN,
// infinity everywhere (full-scale DC where it reaches a fixed-point file), minus infinity at the
// block's end, or rubbish and a failure for an answer.
#pragma once

#include <windows.h>

#include <atomic>
#include <limits>

#include "nkplugin.h"

namespace audiotest {

class CBadOutputPlugIn final : public INkTrackPlugIn {
public:
    enum Mode { ONE_NAN, ALL_INFINITE, NEGATIVE_INFINITY, FAILS };
    explicit CBadOutputPlugIn(Mode mode) : mode_(mode) {}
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
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) override { return *count = 0, S_OK; }
    HRESULT STDMETHODCALLTYPE GetParamValue(DWORD, float*) override { return E_INVALIDARG; }
    HRESULT STDMETHODCALLTYPE SetParamValue(DWORD, float) override { return E_INVALIDARG; }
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
    LONG refs_ = 1;
    Mode mode_;
};

} // namespace audiotest
