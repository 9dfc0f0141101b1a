// The common part of the stream sources a render's writer reads: the stream kind, the reference
// count and the answers every source gives alike.
#pragma once

#include <windows.h>

#include "nkfileio.h"
#include "nkrefcount.h"

template <class I, int32_t kType>
class CSourceBase : public I {
public:
    HRESULT STDMETHODCALLTYPE GetStreamKind(int32_t* type, int32_t* number, int32_t* reserved) override
    {
        if (type)
            *type = kType;
        if (number)
            *number = 0;
        if (reserved)
            *reserved = 0;
        return S_OK;
    }
    virtual ~CSourceBase() = default;
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = m_refs.Release();
        if (!left)
            delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE GetFormatObject(IUnknown** out) override { return NkFio_NotOffered(out); }
    HRESULT STDMETHODCALLTYPE Flush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetProxyAdvice(uint32_t* advice) override { return NkFio_Put(advice, 0u); }
    HRESULT STDMETHODCALLTYPE GetStart(int64_t* start) override { return NkFio_Put(start, int64_t(0)); }
    HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }

protected:
    HRESULT Answer(REFIID iid, void** out, REFIID own)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_INkMediaStream) || IsEqualIID(iid, own)) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

private:
    CNkRefCount m_refs;
};
