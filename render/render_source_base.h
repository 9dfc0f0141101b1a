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
    // The count is kept in a local because the object, m_refs included, is gone after the delete.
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
    // The out pointer is cleared before the tests, so a refused interface leaves null behind. A
    // granted one carries a reference that the caller has to release.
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

// An audio source: the format it delivers in, and no direct access to a file.
class CAudioSourceBase : public CSourceBase<INkAudioStream, NKFIO_STREAM_AUDIO> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return Answer(iid, out, IID_INkAudioStream);
    }
    // Meant for two calls: with a null format it only reports the size, then a buffer of at least
    // that size is filled.
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format, uint32_t capacity, uint32_t* size) override
    {
        if (size)
            *size = sizeof(WAVEFORMATEX);
        if (!format)
            return S_OK;
        if (capacity < sizeof(WAVEFORMATEX))
            return E_INVALIDARG;
        *format = Format();
        // Only the bare structure is handed over, so no extra bytes may be announced after it.
        format->cbSize = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
    // The null handle tells the caller that no file can be read directly; the two positions are
    // left unwritten.
    HRESULT STDMETHODCALLTYPE GetFileAccess(HANDLE* file, int64_t*, int64_t*) override
    {
        return NkFio_Put(file, static_cast<HANDLE>(nullptr));
    }
    HRESULT STDMETHODCALLTYPE ReleaseFileHandle(HANDLE) override { return E_INVALIDARG; }

protected:
    virtual WAVEFORMATEX Format() const = 0;
};
