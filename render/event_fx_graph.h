// The effects an event's take is rendered through: plug-in instances in chain order, edited in the
// take chain dialog and run on the job thread that writes the new take. Each process call runs
// under the crash guard; a plug-in that faults, fails or gives back samples that are not finite is
// taken out of the render and the render fails with what it did (a take made of a broken chain is
// worse than none).
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "nkrefcount.h"
#include "result.h"

struct tPLUGINCHAIN;

// The interface of a plug-in, counted, or null.
template <class T>
T* EventFx_Query(IUnknown* object, const GUID& iid)
{
    void* out = nullptr;
    if (!object || FAILED(object->QueryInterface(iid, &out)))
        return nullptr;
    return static_cast<T*>(out);
}

class CEventFxGraph {
public:
    CEventFxGraph() = default;
    CEventFxGraph(const CEventFxGraph&) = delete;
    CEventFxGraph& operator=(const CEventFxGraph&) = delete;
    ULONG AddRef() { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG Release();

    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    IUnknown* PlugIn(int32_t index) const;
    const wchar_t* Name(int32_t index) const;
    // Appends a plug-in of the audio list; 0x8004E084 for a class id in no list.
    NKRESULT Add(const GUID& clsid);
    NKRESULT Remove(int32_t index);
    // Moves a plug-in to another place of the chain; a bypassed plug-in is passed by the run.
    NKRESULT Move(int32_t from, int32_t to);
    GUID Clsid(int32_t index) const;
    bool IsBypassed(int32_t index) const;
    NKRESULT SetBypassed(int32_t index, bool bypassed);
    // While on the preview, the preview strip plays through this chain and follows its edits.
    NKRESULT AttachToPreview();
    void DetachFromPreview();
    bool IsOnPreview() const { return m_onPreview; }
    // The chain as the Plug-In Chooser edits it (positions = this order), and back: kept entries
    // keep their instances, new ones are made; the caller frees the chain.
    tPLUGINCHAIN* ToChain() const;
    NKRESULT FromChain(const tPLUGINCHAIN* chain);

    // A run: every plug-in started at the rate (forgetting what it held), then blocks of stereo
    // float frames in place, then stopped.
    NKRESULT Start(uint32_t rate);
    NKRESULT Process(float* frames, int32_t count);
    void Stop();
    // The frames by which the chain delays its signal, and the frames its output goes on after its
    // input falls silent (delay included), as the plug-ins report them at the rate.
    int32_t Latency() const;
    uint32_t Tail(uint32_t rate) const;

private:
    struct tITEM {
        GUID clsid;
        IUnknown* plugIn;   // counted
        wchar_t name[64];
        bool bypassed;
    };
    void PushToPreview();
    ~CEventFxGraph();
    std::vector<tITEM> m_items;
    bool m_running = false;
    bool m_onPreview = false;
    CNkRefCount m_refs;
};
