/*
 * Keeps a fixed set of video outputs, each holding at most one connected renderer, and passes the
 * transport's play and stop calls on to them. Connect hands the renderer a position source that
 * reads the clock set through VideoOut_SetClock, unless the caller brought its own. Each output's
 * lock guards just its renderer pointer; calls into a renderer are made after it is released, on a
 * reference taken for the purpose.
 */
#include "platform/engine/nk_videoout.h"

#include <windows.h>

#include <atomic>

namespace nkengine {

namespace {

constexpr int32_t kOutputs = 2;

std::atomic<int64_t (*)()> g_Clock{nullptr};

// The transport position as the renderers read it.
class CTransportClock final : public IPlayPositionSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = IsEqualIID(iid, IID_IUnknown) ? static_cast<IUnknown*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Lives as long as the process.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetPosition(int64_t* time) override
    {
        if (!time)
            return E_POINTER;
        // Loaded once into a local, so a clock cleared by another thread between the test and the
        // call cannot turn the call into one through null.
        int64_t (*clock)() = g_Clock.load(std::memory_order_acquire);
        if (!clock)
            return E_FAIL;
        *time = clock();
        return S_OK;
    }
};

CTransportClock g_TransportClock;

class CVideoOutput final : public INKVideoOutput {
public:
    CVideoOutput() { InitializeCriticalSection(&m_lock); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_INKVideoOutput)) {
            *out = static_cast<INKVideoOutput*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The outputs are static objects, so the counts are fixed and Release never deletes.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE Connect(HWND window, INkAXVideoPreview* renderer, const tVIDEOPREVIEWINIT* init) override
    {
        if (!renderer || !init)
            return E_POINTER;
        // The old renderer goes first, so if Init then fails the output is left empty rather than
        // back on the old one.
        Disconnect();
        // Works on a copy, so filling in the default position source leaves the caller's record as
        // it was.
        tVIDEOPREVIEWINIT record = *init;
        if (!record.positionA)
            record.positionA = &g_TransportClock;
        const HRESULT hr = renderer->Init(window, &record);
        if (FAILED(hr))
            return hr;
        renderer->AddRef();
        EnterCriticalSection(&m_lock);
        m_renderer = renderer;
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Disconnect() override
    {
        // The pointer is taken out under the lock, so of two concurrent calls just one gets the
        // renderer and releases it; the other returns S_FALSE.
        EnterCriticalSection(&m_lock);
        INkAXVideoPreview* r = m_renderer;
        m_renderer = nullptr;
        LeaveCriticalSection(&m_lock);
        if (!r)
            return S_FALSE;
        r->Stop();
        r->Release();
        return S_OK;
    }

    INkAXVideoPreview* STDMETHODCALLTYPE GetRenderer() override
    {
        // The reference is added under the lock; otherwise Disconnect could drop the last one
        // between the read and the AddRef. The caller must Release a non-null result.
        EnterCriticalSection(&m_lock);
        INkAXVideoPreview* r = m_renderer;
        if (r)
            r->AddRef();
        LeaveCriticalSection(&m_lock);
        return r;
    }

private:
    CRITICAL_SECTION m_lock;
    INkAXVideoPreview* m_renderer = nullptr;
};

CVideoOutput g_Outputs[kOutputs];

template <class F>
void ForEachRenderer(F f)
{
    for (CVideoOutput& o : g_Outputs) {
        // The renderer is called outside the output's lock: its Stop waits for its thread.
        if (INkAXVideoPreview* r = o.GetRenderer()) {
            f(r);
            r->Release();
        }
    }
}

} // namespace

void VideoOut_SetClock(int64_t (*clock)())
{
    g_Clock.store(clock, std::memory_order_release);
}

void VideoOut_PlayAll()
{
    ForEachRenderer([](INkAXVideoPreview* r) { r->Play(); });
}

void VideoOut_StopAll()
{
    ForEachRenderer([](INkAXVideoPreview* r) { r->Stop(); });
}

} // namespace nkengine

int32_t NKCALL Transport_GetVideoOutputs(INKVideoOutput** outputs, int32_t capacity)
{
    // A null array or zero capacity writes nothing and still returns the count, so a caller can
    // ask for the size first.
    for (int32_t i = 0; outputs && i < capacity && i < nkengine::kOutputs; ++i)
        outputs[i] = &nkengine::g_Outputs[i];
    return nkengine::kOutputs;
}
