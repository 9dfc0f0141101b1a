// The take's effect chain: instances of the audio list's plug-ins, run in order on stereo float.
#include "render/event_fx_graph.h"

#include <float.h>
#include <string.h>
#include <wchar.h>

#include "audio/bus/bus_engine.h"
#include "include/media.h"
#include "nkerror.h"
#include "nkfxfault.h"
#include "nkguard.h"
#include "nkplugin.h"
#include "plugins/chooser/plugin_chain.h"

namespace {

// Runs a list of plug-ins one after another over the same buffer of stereo float frames, and keeps
// that list editable. m_items owns one reference per plug-in, and a successful edit is pushed to
// the preview while the graph is attached to it. A run is Start, then Process block by block, then
// Stop; Remove, Move, SetBypassed and FromChain are refused while m_running is set. Start, Stop
// and Process enter plug-in code through CallRun and CallProcess under NkGuard_CallForeign, so a
// fault comes back as a code.
struct tPROCESSCALL {
    INkTrackPlugIn* plugIn;
    float* frames;
    int32_t count;
};

// The count is in frames and the 2 is the channel count, so the buffer must hold 2 * count floats.
int32_t NKCALL CallProcess(void* context)
{
    auto* c = static_cast<tPROCESSCALL*>(context);
    return c->plugIn->Process(c->frames, static_cast<DWORD>(c->count), 2);
}

struct tRUNCALL {
    INkPlugInRun* run;
    DWORD rate;
    int start;
};

int32_t NKCALL CallRun(void* context)
{
    auto* c = static_cast<tRUNCALL*>(context);
    return c->start ? c->run->Start(2, c->rate) : c->run->Stop();
}

// Starts or stops one plug-in under the guard: its failure, or the fault's code.
NKRESULT RunCall(IUnknown* plugIn, DWORD rate, int start)
{
    // A plug-in without this interface has nothing to start or stop, which counts as success.
    INkPlugInRun* run = EventFx_Query<INkPlugInRun>(plugIn, IID_INkPlugInRun);
    if (!run)
        return NK_S_OK;
    tRUNCALL c = {run, rate, start};
    int32_t result = 0;
    const uint32_t fault = NkGuard_CallForeign(CallRun, &c, &result);
    run->Release();
    if (fault) {
        // A call cut off by a fault can leave the floating-point state changed, so it is reset
        // before our own arithmetic goes on.
        _fpreset();
        return static_cast<NKRESULT>(fault);
    }
    return FAILED(result) ? result : NK_S_OK;
}

} // namespace

// The preview was handed the bare pointers, so it is detached before the references are dropped; a
// run still going is stopped while the plug-ins exist.
CEventFxGraph::~CEventFxGraph()
{
    DetachFromPreview();
    Stop();
    for (tITEM& item : m_items)
        item.plugIn->Release();
}

ULONG CEventFxGraph::Release()
{
    const LONG left = m_refs.Release();
    if (!left)
        delete this;
    return static_cast<ULONG>(left);
}

// The pointer is borrowed: no reference is added for the caller.
IUnknown* CEventFxGraph::PlugIn(int32_t index) const
{
    return index >= 0 && index < Count() ? m_items[static_cast<size_t>(index)].plugIn : nullptr;
}

// The text lies inside m_items, so the pointer holds only until the next edit of the chain.
const wchar_t* CEventFxGraph::Name(int32_t index) const
{
    return index >= 0 && index < Count() ? m_items[static_cast<size_t>(index)].name : L"";
}

NKRESULT CEventFxGraph::Add(const GUID& clsid)
{
    tNKPLUGINNODE node;
    if (NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &clsid, &node) != 0)
        return NK_E_PLUGINMISSING;
    IUnknown* plugIn = nullptr;
    NKRESULT hr = NkPlugIn_Create(&clsid, &IID_INkTrackPlugIn, reinterpret_cast<void**>(&plugIn));
    if (NK_FAILED(hr) || !plugIn)
        return NK_FAILED(hr) ? hr : NK_E_FAIL;
    tITEM item = {clsid, plugIn, {}, false};
    // The initializer zeroed all 64 characters and at most 63 are copied, so a long name is cut
    // and still ends in zero.
    wcsncpy(item.name, node.szName, 63);
    m_items.push_back(item);
    PushToPreview();
    return NK_S_OK;
}

NKRESULT CEventFxGraph::Remove(int32_t index)
{
    if (index < 0 || index >= Count() || m_running)
        return NK_E_INVALIDARG;
    IUnknown* gone = m_items[static_cast<size_t>(index)].plugIn;
    m_items.erase(m_items.begin() + index);
    // The preview gets the shorter list first; only then is the reference dropped.
    PushToPreview();
    gone->Release();
    return NK_S_OK;
}

// The target is the position in the finished chain: with A B C D, moving 0 to 2 gives B C A D. The
// item's reference travels with the copy, so no count changes.
NKRESULT CEventFxGraph::Move(int32_t from, int32_t to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || m_running)
        return NK_E_INVALIDARG;
    const tITEM item = m_items[static_cast<size_t>(from)];
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, item);
    PushToPreview();
    return NK_S_OK;
}

GUID CEventFxGraph::Clsid(int32_t index) const
{
    return index >= 0 && index < Count() ? m_items[static_cast<size_t>(index)].clsid : GUID{};
}

bool CEventFxGraph::IsBypassed(int32_t index) const
{
    return index >= 0 && index < Count() && m_items[static_cast<size_t>(index)].bypassed;
}

NKRESULT CEventFxGraph::SetBypassed(int32_t index, bool bypassed)
{
    if (index < 0 || index >= Count() || m_running)
        return NK_E_INVALIDARG;
    m_items[static_cast<size_t>(index)].bypassed = bypassed;
    PushToPreview();
    return NK_S_OK;
}

NKRESULT CEventFxGraph::AttachToPreview()
{
    m_onPreview = true;
    std::vector<IUnknown*> plugIns;
    std::vector<int32_t> enabled;
    for (const tITEM& item : m_items) {
        plugIns.push_back(item.plugIn);
        enabled.push_back(item.bypassed ? 0 : 1);
    }
    const NKRESULT hr = BusEngine_SetPreviewFx(plugIns.data(), Count(), enabled.data());
    if (NK_FAILED(hr))
        m_onPreview = false;
    return hr;
}

void CEventFxGraph::DetachFromPreview()
{
    if (!m_onPreview)
        return;
    m_onPreview = false;
    (void)BusEngine_SetPreviewFx(nullptr, 0, nullptr);
}

void CEventFxGraph::PushToPreview()
{
    if (m_onPreview)
        (void)AttachToPreview();
}

// An entry carries its position here, by which FromChain finds the instance again. The bypass flag
// is not handed over; it survives because FromChain copies the whole old item.
tPLUGINCHAIN* CEventFxGraph::ToChain() const
{
    tPLUGINCHAIN* chain = PlugInChain_Create(-1);
    if (!chain)
        return nullptr;
    for (int32_t i = 0; i < Count(); ++i) {
        const tITEM& item = m_items[static_cast<size_t>(i)];
        if (PlugInChain_Insert(chain, -1, item.clsid, item.name, i) != NK_S_OK) {
            PlugInChain_Free(chain, 1);
            return nullptr;
        }
    }
    chain->nAppliedCount = Count();
    return chain;
}

// With A B C here and entries of graph index 2, -1 and 0, the result is C, a new plug-in, then A,
// and B is released. An index used twice keeps the instance for the first entry and makes a new
// one for the second. A failure code can come back with a changed chain: it is the last failed
// Add.
NKRESULT CEventFxGraph::FromChain(const tPLUGINCHAIN* chain)
{
    if (!chain || m_running)
        return NK_E_INVALIDARG;
    std::vector<tITEM> old;
    // Add appends to m_items, so the new order is built from empty while old keeps the previous
    // references alive.
    old.swap(m_items);
    std::vector<bool> kept(old.size(), false);
    NKRESULT result = NK_S_OK;
    for (int32_t k = 0; k < chain->nCount; ++k) {
        const tPLUGINCHAINENTRY* c = PlugInChain_GetAt(chain, k);
        if (!c)
            continue;
        const int32_t g = c->nGraphIndex;
        if (g >= 0 && g < static_cast<int32_t>(old.size()) && !kept[static_cast<size_t>(g)]) {
            kept[static_cast<size_t>(g)] = true;
            m_items.push_back(old[static_cast<size_t>(g)]);
            continue;
        }
        const NKRESULT hr = Add(c->clsid);
        if (NK_FAILED(hr))
            result = hr;   // a plug-in that cannot be made is left out; the rest stay
    }
    // The preview lets go of the removed ones before they are freed.
    PushToPreview();
    for (size_t i = 0; i < old.size(); ++i)
        if (!kept[i])
            old[i].plugIn->Release();
    return result;
}

// Bypassed plug-ins are started too. The first failure ends the loop and is returned, with the
// plug-in's name in the error details.
NKRESULT CEventFxGraph::Start(uint32_t rate)
{
    Stop();
    for (const tITEM& item : m_items) {
        const NKRESULT hr = RunCall(item.plugIn, rate, 1);
        if (NK_FAILED(hr)) {
            NkErrorHandler_DetailsAddString(hr, L"%s", item.name);
            Stop();
            return hr;
        }
    }
    m_running = true;
    return NK_S_OK;
}

// Each plug-in's output is the next one's input, so after a failure the block is already partly
// processed.
NKRESULT CEventFxGraph::Process(float* frames, int32_t count)
{
    for (const tITEM& item : m_items) {
        INkTrackPlugIn* p = item.bypassed ? nullptr : EventFx_Query<INkTrackPlugIn>(item.plugIn, IID_INkTrackPlugIn);
        if (!p)
            continue;
        tPROCESSCALL c = {p, frames, count};
        int32_t result = 0;
        uint32_t code = 0;
        const uint32_t fault = NkGuard_CallForeign(CallProcess, &c, &result);
        p->Release();
        if (fault)
            _fpreset();
        if (NkFx_CheckProcess(fault, result, frames, count * 2, &code) >= 0) {
            NkErrorHandler_DetailsAddString(NK_E_FAIL, L"%s", item.name);
            // The code is passed on only if it reads as a failure; otherwise NK_E_FAIL stands in,
            // so a failed block is not returned as success.
            return code && FAILED(static_cast<HRESULT>(code)) ? static_cast<NKRESULT>(code) : NK_E_FAIL;
        }
    }
    return NK_S_OK;
}

void CEventFxGraph::Stop()
{
    if (!m_running)
        return;
    m_running = false;
    // Results are dropped so that one failing plug-in does not keep the rest from being stopped.
    for (const tITEM& item : m_items)
        (void)RunCall(item.plugIn, 0, 0);
}

int32_t CEventFxGraph::Latency() const
{
    int32_t total = 0;
    for (const tITEM& item : m_items)
        if (INkPlugInLatency* l = item.bypassed ? nullptr : EventFx_Query<INkPlugInLatency>(item.plugIn, IID_INkPlugInLatency)) {
            DWORD frames = 0;
            // A report of 0x1000000 frames or more is ignored, like a failed call, and adds
            // nothing.
            if (SUCCEEDED(l->GetLatency(&frames)) && frames < 0x1000000)
                total += static_cast<int32_t>(frames);
            l->Release();
        }
    return total;
}

uint32_t CEventFxGraph::Tail(uint32_t rate) const
{
    // A plug-in that does not tell is given a second; the whole tail at most a minute.
    uint64_t total = 0;
    for (const tITEM& item : m_items) {
        if (item.bypassed)
            continue;
        DWORD frames = rate;
        if (INkPlugInRun* r = EventFx_Query<INkPlugInRun>(item.plugIn, IID_INkPlugInRun)) {
            // A failed call may have written to frames, so the one-second default is set again.
            if (FAILED(r->GetTail(&frames)))
                frames = rate;
            r->Release();
        }
        total += frames;
    }
    // At 48000, a plug-in reporting 24000 and one that reports nothing give 72000; the cap is
    // 2880000. The sum is 64-bit, so large reports cannot wrap below the cap.
    const uint64_t most = static_cast<uint64_t>(rate) * 60;
    return static_cast<uint32_t>(total < most ? total : most);
}
