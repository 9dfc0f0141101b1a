// The mixer's strip objects and the enumerator over them.
#include "platform/engine/nk_strip.h"

#include "nkfxfault.h"
#include "nkguard.h"

#include <float.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>

#include <new>

namespace nkengine {

namespace {

// Keeps a mixer strip's settings and its ordered chain of plug-ins, runs that chain on audio
// blocks, and queues a report when a plug-in misbehaves. Setters write the shared parameter block
// under the lock the engine passes in. Chain edits change two parallel lists under that lock, then
// release old plug-ins and ask for delays outside it, so foreign code does not run while the lock
// is held there. StartRun comes before a run's blocks and clears earlier faults; RunFx then
// processes in place and drops offenders. Reports wait in a process-wide ring with its own lock
// until Mixer_TakeFxFault collects them.
class CLock {
public:
    // Entering here and leaving in the destructor means early returns inside a locked scope still
    // give the lock back.
    explicit CLock(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
    ~CLock() { LeaveCriticalSection(m_cs); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};

// NaN fails the comparison with itself and infinities fail the bounds. The limit of 1e30 also fits
// in a float, so a double accepted here stays finite when it is narrowed.
bool Finite(double v)
{
    return v == v && v < 1e30 && v > -1e30;
}

// The channels a level mask names (its two high bits set the fader section, not channels).
uint32_t Channels(uint32_t mask)
{
    // The last term keeps the low kStripChannels bits, eight of them, so a caller may shift by a
    // channel number without checking it. For example, 0x80000005 becomes 0x5, channels 0 and 2.
    return mask & 0x3FFFFFFFu & ((1u << kStripChannels) - 1);
}

// Gives the channel a getter reads when a mask names several: 0x6 yields 1. A mask without
// channels yields 0.
int32_t LowestChannel(uint32_t mask)
{
    uint32_t m = Channels(mask);
    // Besides choosing channel 0, this keeps the loop below from spinning forever on a value with
    // no bit set.
    if (!m)
        return 0;
    int32_t c = 0;
    while (!(m & 1u)) {
        m >>= 1;
        ++c;
    }
    return c;
}

// The pair slot of a master output mask: the seven pairs of speaker masks.
int32_t PairSlot(uint32_t mask)
{
    // Either bit of a pair is enough to match, and the first match wins: 0xC and 0x4 both give
    // slot 1, while 0xF gives slot 0. SetOutput holds the same table, and the two must stay in the
    // same order, or a routing would be written to one slot and read from another.
    static const uint32_t kPairs[kPairSlots] = {0x3, 0xC, 0x30, 0xC0, 0x600, 0x5000, 0x28000};
    for (int32_t i = 0; i < kPairSlots; ++i)
        if (mask & kPairs[i])
            return i;
    return -1;
}

// Walks a private copy of the list, so later changes to the source list do not disturb a walk in
// progress. It owns a reference on each item from construction to destruction, which keeps the
// items alive even if their other owners let go.
class CEnum final : public IEnumUnknown {
public:
    explicit CEnum(const std::vector<IUnknown*>& items) : m_items(items)
    {
        for (IUnknown* u : m_items)
            u->AddRef();
    }
    ~CEnum()
    {
        for (IUnknown* u : m_items)
            u->Release();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumUnknown)) {
            *out = static_cast<IEnumUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the object, and m_refs with it, is gone after the
        // delete.
        LONG n = --m_refs;
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IUnknown** out, ULONG* fetched) override
    {
        // A caller asking for more than one item must take the fetched count, since S_FALSE alone
        // would not say how many slots were filled.
        if (!out || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        // Stops at the end of the list: asking for 5 with 3 left fills 3 slots and returns
        // S_FALSE. Each item handed out carries its own reference, which the caller releases.
        for (; n < count && m_next < m_items.size(); ++n) {
            out[n] = m_items[m_next++];
            out[n]->AddRef();
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        m_next += count;
        // Going past the end parks the cursor at the end, so a following Next returns nothing
        // until Reset.
        if (m_next > m_items.size()) {
            m_next = m_items.size();
            return S_FALSE;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_next = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumUnknown** out) override
    {
        if (!out)
            return E_POINTER;
        CEnum* e = new (std::nothrow) CEnum(m_items);
        if (!e)
            return E_OUTOFMEMORY;
        // The clone goes on from the same position as this enumerator, and the two then advance
        // independently.
        e->m_next = m_next;
        *out = e;
        return S_OK;
    }

private:
    std::vector<IUnknown*> m_items;
    size_t m_next = 0;
    // Starts at one, the reference that belongs to whoever created the object.
    std::atomic<LONG> m_refs{1};
};

} // namespace

// Builds a neutral strip: unity gain on all channels, no mute, solo or mono, effects after the
// fader. The zero initialisation matters, because fields not named below rely on it. The routing
// goes into all the pair slots, so a master starts with its pairs on the same output.
tSTRIPPARAMS StripParams_Default(int32_t routing)
{
    tSTRIPPARAMS p = {};
    for (int32_t c = 0; c < kStripChannels; ++c)
        p.level[c] = p.input[c] = 1.0f;
    p.pan.depth = 1.0;
    for (int32_t& o : p.outputs)
        o = routing;
    p.postFader = 1;
    return p;
}

CStrip::CStrip(CRITICAL_SECTION* lock, int32_t kind, int32_t id, int32_t routing)
    : m_params(StripParams_Default(routing)), m_lock(lock), m_kind(kind), m_id(id)
{
}

HRESULT CStrip::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // IUnknown is the one interface answered here; other requests get a null pointer and
    // E_NOINTERFACE.
    if (IsEqualIID(iid, IID_IUnknown)) {
        *out = static_cast<INKMixerStrip*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CStrip::AddRef()
{
    return static_cast<ULONG>(++m_refs);
}

ULONG CStrip::Release()
{
    LONG n = --m_refs;
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

int32_t CStrip::GetId()
{
    CLock l(m_lock);
    // A caller may still hold a strip that has left the engine; -1 tells it that the id no longer
    // stands for anything in the mixer.
    return m_removed ? -1 : m_id;
}

HRESULT CStrip::SetIndex(int32_t index)
{
    CLock l(m_lock);
    m_index = index;
    return S_OK;
}

int32_t CStrip::GetIndex()
{
    CLock l(m_lock);
    return m_index;
}

// Stores the pointer itself, not a copy of what it points to, so the caller's data must outlive
// its use through GetDataList. A null list forces the size to 0, so the pair stays consistent.
HRESULT CStrip::SetDataList(void* list, int32_t itemSize)
{
    CLock l(m_lock);
    m_data = list;
    m_dataSize = list ? itemSize : 0;
    return S_OK;
}

HRESULT CStrip::SetInUse(int32_t inUse)
{
    CLock l(m_lock);
    m_inUse = inUse ? 1 : 0;
    return S_OK;
}

// Answers the negative question: S_OK means free, S_FALSE means in use. Both pass SUCCEEDED, so
// callers must compare with S_OK.
HRESULT CStrip::IsNotInUse()
{
    CLock l(m_lock);
    return m_inUse ? S_FALSE : S_OK;
}

HRESULT CStrip::GetDataList(void** list, int32_t* itemSize)
{
    if (!list)
        return E_POINTER;
    CLock l(m_lock);
    *list = m_data;
    if (itemSize)
        *itemSize = m_dataSize;
    return S_OK;
}

int32_t CStrip::GetNumber()
{
    CLock l(m_lock);
    return m_number;
}

// Shared by name and label; text must be one of the kTextMax member arrays. A null value empties
// it, and longer text is cut to 259 characters.
HRESULT CStrip::SetText(wchar_t* text, const wchar_t* value)
{
    CLock l(m_lock);
    if (!value) {
        text[0] = 0;
        return S_OK;
    }
    wcsncpy(text, value, kTextMax - 1);
    // wcsncpy writes no terminator when it cuts the text, so the last element is set by hand.
    text[kTextMax - 1] = 0;
    return S_OK;
}

// The capacity counts characters including the terminator: with 4, the name "Drums" comes back as
// "Dru", still with S_OK.
HRESULT CStrip::GetText(const wchar_t* text, wchar_t* buffer, int32_t capacity)
{
    if (!buffer || capacity <= 0)
        return E_POINTER;
    CLock l(m_lock);
    wcsncpy(buffer, text, static_cast<size_t>(capacity) - 1);
    buffer[capacity - 1] = 0;
    return S_OK;
}

HRESULT CStrip::SetName(const wchar_t* name) { return SetText(m_name, name); }
HRESULT CStrip::GetName(wchar_t* buffer, int32_t capacity) { return GetText(m_name, buffer, capacity); }
HRESULT CStrip::SetLabel(const wchar_t* label) { return SetText(m_label, label); }
HRESULT CStrip::GetLabel(wchar_t* buffer, int32_t capacity) { return GetText(m_label, buffer, capacity); }

HRESULT CStrip::GetOutputName(wchar_t* buffer, int32_t capacity)
{
    if (!buffer || capacity <= 0)
        return E_POINTER;
    CLock l(m_lock);
    // Emptied first, so the caller gets a valid empty string when no callback is installed. The
    // callback runs with the strip's lock held.
    buffer[0] = 0;
    if (m_pfnOutputName)
        m_pfnOutputName(this, buffer, capacity);
    return S_OK;
}

// Writes one value to the channels the mask names and leaves the others alone: mask 0x3 sets
// channels 0 and 1. A mask that names none changes nothing and still succeeds.
HRESULT CStrip::SetLevels(float* levels, double level, uint32_t mask)
{
    if (!Finite(level) || level < 0)
        return E_INVALIDARG;
    CLock l(m_lock);
    for (int32_t c = 0; c < kStripChannels; ++c)
        if (Channels(mask) & (1u << c))
            levels[c] = static_cast<float>(level);
    return S_OK;
}

HRESULT CStrip::GetLevels(const float* levels, uint32_t mask, double* level)
{
    if (!level)
        return E_POINTER;
    CLock l(m_lock);
    *level = levels[LowestChannel(mask)];
    return S_OK;
}

HRESULT CStrip::SetLevel(double level, uint32_t mask) { return SetLevels(m_params.level, level, mask); }
HRESULT CStrip::GetLevel(uint32_t mask, double* level) { return GetLevels(m_params.level, mask, level); }
HRESULT CStrip::SetInputLevel(double level, uint32_t mask) { return SetLevels(m_params.input, level, mask); }
HRESULT CStrip::GetInputLevel(uint32_t mask, double* level) { return GetLevels(m_params.input, mask, level); }

// Checks all six values before storing any, so a rejected pan leaves the old one whole. A negative
// panType means keep the current type, which lets callers move the pan without knowing it.
HRESULT CStrip::SetPan(const tNKPAN* pan, int32_t panType)
{
    if (!pan || !Finite(pan->x) || !Finite(pan->y) || !Finite(pan->depth) || !Finite(pan->fourth) ||
        !Finite(pan->center) || !Finite(pan->speakerMask))
        return E_INVALIDARG;
    CLock l(m_lock);
    m_params.pan = *pan;
    if (panType >= 0)
        m_params.panType = panType;
    return S_OK;
}

HRESULT CStrip::GetPan(tNKPAN* pan)
{
    if (!pan)
        return E_POINTER;
    CLock l(m_lock);
    *pan = m_params.pan;
    return S_OK;
}

HRESULT CStrip::SetPanType(int32_t panType)
{
    if (panType < 0)
        return E_INVALIDARG;
    CLock l(m_lock);
    m_params.panType = panType;
    return S_OK;
}

int32_t CStrip::GetPanType()
{
    CLock l(m_lock);
    return m_params.panType;
}

// Takes the field as a member pointer so mute, solo and mono share one locked path. Any nonzero
// input is stored as 1.
HRESULT CStrip::Switch(int32_t tSTRIPPARAMS::*field, int32_t on)
{
    CLock l(m_lock);
    m_params.*field = on ? 1 : 0;
    return S_OK;
}

// Off is S_FALSE, which is a success code too, so SUCCEEDED cannot tell on from off.
HRESULT CStrip::IsOn(int32_t tSTRIPPARAMS::*field)
{
    CLock l(m_lock);
    return m_params.*field ? S_OK : S_FALSE;
}

HRESULT CStrip::SetMute(int32_t on) { return Switch(&tSTRIPPARAMS::mute, on); }
HRESULT CStrip::IsMuted() { return IsOn(&tSTRIPPARAMS::mute); }
HRESULT CStrip::SetSolo(int32_t on) { return Switch(&tSTRIPPARAMS::solo, on); }
HRESULT CStrip::IsSolo() { return IsOn(&tSTRIPPARAMS::solo); }
HRESULT CStrip::SetMono(int32_t on) { return Switch(&tSTRIPPARAMS::mono, on); }
HRESULT CStrip::IsMono() { return IsOn(&tSTRIPPARAMS::mono); }

// Strips other than the master ignore the mask and use slot 0, and they accept negative routings.
// Output ports are refused, as is a strip already removed.
HRESULT CStrip::SetOutput(int32_t routing, uint32_t mask)
{
    if (m_kind == NKSTRIP_OUTPUTPORT)
        return E_INVALIDARG;
    CLock l(m_lock);
    if (m_removed)
        return E_UNEXPECTED;
    if (m_kind != NKSTRIP_MASTER) {
        m_params.outputs[0] = routing;
        return S_OK;
    }
    // The master goes to ports only, one per pair of the mask.
    if (routing < 0)
        return E_INVALIDARG;
    // Several pairs can be set in one call: mask 0xF writes slots 0 and 1. A mask that touches no
    // pair is reported as an error instead of passing as a silent no-op.
    bool any = false;
    static const uint32_t kPairs[kPairSlots] = {0x3, 0xC, 0x30, 0xC0, 0x600, 0x5000, 0x28000};
    for (int32_t i = 0; i < kPairSlots; ++i)
        if (mask & kPairs[i]) {
            m_params.outputs[i] = routing;
            any = true;
        }
    return any ? S_OK : E_INVALIDARG;
}

HRESULT CStrip::GetOutput(uint32_t mask, int32_t* routing)
{
    if (!routing)
        return E_POINTER;
    CLock l(m_lock);
    // For a master whose mask spans several pairs, the answer is that of the lowest slot matched.
    // PairSlot gives -1 when none matches, and this must be caught before the array is indexed.
    int32_t slot = m_kind == NKSTRIP_MASTER ? PairSlot(mask) : 0;
    if (slot < 0)
        return E_INVALIDARG;
    *routing = m_params.outputs[slot];
    return S_OK;
}

int32_t CStrip::GetOutputPairs()
{
    CLock l(m_lock);
    return m_pairs;
}

HRESULT CStrip::SetFxPostFader(int32_t post, int32_t)
{
    CLock l(m_lock);
    m_params.postFader = post ? 1 : 0;
    return S_OK;
}

int32_t CStrip::GetPreFaderFx(int32_t)
{
    CLock l(m_lock);
    return m_params.postFader ? 0 : 1;
}

HRESULT CStrip::GetPeaks(float* peaks, int32_t count)
{
    if (!peaks || count <= 0)
        return E_POINTER;
    // Reads atomics without taking the lock, so a meter polling often does not hold up the engine.
    ReadPeaks(peaks, count);
    return S_OK;
}

HRESULT CStrip::GetInputPeaks(float* peaks, int32_t count)
{
    if (!peaks || count <= 0)
        return E_POINTER;
    // Strips other than assignable effects have no input meter: they fill the array with zeros and
    // return S_FALSE. Channels from 2 up are zero for either sort.
    for (int32_t c = 0; c < count; ++c)
        peaks[c] = m_kind == NKSTRIP_ASSIGNFX && c < 2 ? m_inPeaks[c].load(std::memory_order_relaxed) : 0.0f;
    return m_kind == NKSTRIP_ASSIGNFX ? S_OK : S_FALSE;
}

// Only buses and assignable effects can be removed by a caller. A strip already marked removed
// gives S_FALSE, and one without an engine callback gives E_UNEXPECTED.
HRESULT CStrip::Remove()
{
    if (m_kind != NKSTRIP_BUS && m_kind != NKSTRIP_ASSIGNFX)
        return E_ACCESSDENIED;
    // Without this extra reference the strip could be destroyed, and its plug-ins released, while
    // the lock is still held. The matching Release comes after the locked scope.
    AddRef();   // the engine drops its own reference inside
    HRESULT hr;
    {
        CLock l(m_lock);
        hr = m_removed ? S_FALSE : m_pfnRemove ? m_pfnRemove(this) : E_UNEXPECTED;
    }
    Release();
    return hr;
}

// Each plug-in is held twice, once per interface, so both lists must be released. The faulted and
// bypassed lists hold borrowed pointers and need nothing.
CStrip::~CStrip()
{
    for (INkTrackPlugIn* p : m_fxRun)
        p->Release();
    for (IUnknown* u : m_fx)
        u->Release();
}

HRESULT CStrip::HasFxGraph()
{
    // The preview's graph is what a take's chain is heard through before it is applied.
    return m_kind == NKSTRIP_MASTER || m_kind == NKSTRIP_BUS || m_kind == NKSTRIP_ASSIGNFX || m_kind == NKSTRIP_PREVIEW
               ? S_OK
               : S_FALSE;
}

HRESULT CStrip::GetFxCount(int32_t* count)
{
    if (!count)
        return E_POINTER;
    CLock l(m_lock);
    *count = static_cast<int32_t>(m_fx.size());
    return S_OK;
}

HRESULT CStrip::InsertFx(const GUID* clsid, int32_t position, IUnknown** plugIn)
{
    if (plugIn)
        *plugIn = nullptr;
    if (!clsid)
        return E_POINTER;
    if (HasFxGraph() != S_OK)
        return E_UNEXPECTED;
    // The limit is asked for before the lock is taken. A full graph gives S_FALSE with a null
    // plug-in, so SUCCEEDED alone does not prove that one was added.
    if (m_pfnFxLimit) {
        const int32_t limit = m_pfnFxLimit();
        CLock l(m_lock);
        if (static_cast<int32_t>(m_fx.size()) >= limit)
            return S_FALSE;
    }
    // Only a plug-in of the installed lists is made: a project cannot name an arbitrary class.
    IUnknown* made = nullptr;
    int32_t hr = NkPlugIn_Create(clsid, &IID_IUnknown, reinterpret_cast<void**>(&made));
    // A success code without an object still counts as failure, and becomes E_FAIL so the caller
    // does not see success with nothing made.
    if (hr != 0 || !made)
        return hr < 0 ? hr : E_FAIL;
    // A plug-in that cannot process audio is turned away here, which lets RunFx call each entry of
    // m_fxRun without a null check.
    INkTrackPlugIn* run = nullptr;
    if (FAILED(made->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&run))) || !run) {
        made->Release();
        return E_NOINTERFACE;
    }
    {
        CLock l(m_lock);
        // A negative or too large position appends. With three plug-ins, 1 inserts after the
        // first, while -1 and 9 both become 3.
        size_t at = position < 0 || static_cast<size_t>(position) > m_fx.size() ? m_fx.size() : static_cast<size_t>(position);
        // The two references taken above pass to the lists. Both inserts use the same index, since
        // an index must name the same plug-in in m_fx and m_fxRun.
        m_fx.insert(m_fx.begin() + static_cast<ptrdiff_t>(at), made);
        m_fxRun.insert(m_fxRun.begin() + static_cast<ptrdiff_t>(at), run);
    }
    UpdateLatency();
    if (plugIn) {
        // The caller's reference is a further one, separate from those the lists own.
        made->AddRef();
        *plugIn = made;
    }
    return S_OK;
}

HRESULT CStrip::RemoveFx(IUnknown* plugIn)
{
    IUnknown* gone = nullptr;
    INkTrackPlugIn* run = nullptr;
    {
        CLock l(m_lock);
        for (size_t i = 0; i < m_fx.size(); ++i)
            if (m_fx[i] == plugIn) {
                gone = m_fx[i];
                run = m_fxRun[i];
                m_fx.erase(m_fx.begin() + static_cast<ptrdiff_t>(i));
                m_fxRun.erase(m_fxRun.begin() + static_cast<ptrdiff_t>(i));
                // These lists compare raw addresses. A stale entry left behind could match a later
                // plug-in created at the same address and wrongly silence or bypass it.
                m_fxFaulted.erase(std::remove(m_fxFaulted.begin(), m_fxFaulted.end(), run), m_fxFaulted.end());
                m_fxOff.erase(std::remove(m_fxOff.begin(), m_fxOff.end(), gone), m_fxOff.end());
                break;
            }
    }
    if (!gone)
        return E_INVALIDARG;
    // Released after the lock is dropped, because a last release runs the plug-in's own teardown.
    run->Release();
    gone->Release();
    UpdateLatency();
    return S_OK;
}

HRESULT CStrip::RemoveAllFx()
{
    std::vector<IUnknown*> fx;
    std::vector<INkTrackPlugIn*> run;
    {
        CLock l(m_lock);
        // Swapping into locals empties the graph in one step under the lock and leaves the
        // releases for afterwards.
        fx.swap(m_fx);
        run.swap(m_fxRun);
        m_fxFaulted.clear();
        m_fxOff.clear();
    }
    for (INkTrackPlugIn* p : run)
        p->Release();
    for (IUnknown* u : fx)
        u->Release();
    UpdateLatency();
    return S_OK;
}

// Moves a plug-in by a signed number of places and refuses a move past either end. Bypass and
// fault marks follow, as they are kept by pointer. The total delay is a sum, so order does not
// affect it and it is not recomputed.
HRESULT CStrip::MoveFx(IUnknown* plugIn, int32_t offset)
{
    CLock l(m_lock);
    for (size_t i = 0; i < m_fx.size(); ++i) {
        if (m_fx[i] != plugIn)
            continue;
        // Widened to 64 bits so that an extreme offset cannot overflow the addition.
        int64_t to = static_cast<int64_t>(i) + offset;
        if (to < 0 || to >= static_cast<int64_t>(m_fx.size()))
            return E_INVALIDARG;
        IUnknown* u = m_fx[i];
        INkTrackPlugIn* r = m_fxRun[i];
        // After the erase, the target index is already the final position: moving A by 2 in A B C
        // D leaves B C D, and inserting at 2 gives B C A D.
        m_fx.erase(m_fx.begin() + static_cast<ptrdiff_t>(i));
        m_fxRun.erase(m_fxRun.begin() + static_cast<ptrdiff_t>(i));
        m_fx.insert(m_fx.begin() + static_cast<ptrdiff_t>(to), u);
        m_fxRun.insert(m_fxRun.begin() + static_cast<ptrdiff_t>(to), r);
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CStrip::GetFxAt(int32_t position, IUnknown** plugIn)
{
    if (!plugIn)
        return E_POINTER;
    *plugIn = nullptr;
    CLock l(m_lock);
    if (position < 0 || static_cast<size_t>(position) >= m_fx.size())
        return E_INVALIDARG;
    *plugIn = m_fx[position];
    (*plugIn)->AddRef();
    return S_OK;
}

HRESULT CStrip::SetFxEnabled(IUnknown* plugIn, int32_t enabled)
{
    {
        CLock l(m_lock);
        if (std::find(m_fx.begin(), m_fx.end(), plugIn) == m_fx.end())
            return E_INVALIDARG;
        // Erasing before adding keeps at most one entry per plug-in, so repeated disabling does no
        // harm.
        m_fxOff.erase(std::remove(m_fxOff.begin(), m_fxOff.end(), plugIn), m_fxOff.end());
        if (!enabled)
            m_fxOff.push_back(plugIn);
    }
    UpdateLatency();
    return S_OK;
}

HRESULT CStrip::IsFxEnabled(IUnknown* plugIn)
{
    CLock l(m_lock);
    if (std::find(m_fx.begin(), m_fx.end(), plugIn) == m_fx.end())
        return E_INVALIDARG;
    return std::find(m_fxOff.begin(), m_fxOff.end(), plugIn) == m_fxOff.end() ? S_OK : S_FALSE;
}

// Replaces the whole graph in one step. The new lists are built first, so a null entry or one
// without the processing interface leaves the current graph as it was. A null enabled array means
// all are on.
HRESULT CStrip::SetFxList(IUnknown* const* plugIns, int32_t count, const int32_t* enabled)
{
    if (count < 0 || (count > 0 && !plugIns))
        return E_INVALIDARG;
    if (HasFxGraph() != S_OK)
        return E_UNEXPECTED;
    HRESULT result = S_OK;
    // A list over the limit is cut, not refused: with a limit of 8 and 10 given, the first 8 are
    // used and the result is S_FALSE.
    if (m_pfnFxLimit && count > m_pfnFxLimit()) {
        count = m_pfnFxLimit();
        result = S_FALSE;
    }
    std::vector<IUnknown*> fx;
    std::vector<INkTrackPlugIn*> run;
    std::vector<IUnknown*> off;
    for (int32_t i = 0; i < count; ++i) {
        INkTrackPlugIn* r = nullptr;
        if (!plugIns[i] || FAILED(plugIns[i]->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&r))) || !r) {
            for (INkTrackPlugIn* p : run)
                p->Release();
            for (IUnknown* u : fx)
                u->Release();
            return E_NOINTERFACE;
        }
        // The new references are taken before the old graph's are dropped, so a plug-in present in
        // both lists is not destroyed on the way.
        plugIns[i]->AddRef();
        fx.push_back(plugIns[i]);
        run.push_back(r);
        if (enabled && !enabled[i])
            off.push_back(plugIns[i]);
    }
    {
        CLock l(m_lock);
        // After the swap, the locals hold the old graph, which the loops below release outside the
        // lock.
        fx.swap(m_fx);
        run.swap(m_fxRun);
        m_fxOff.swap(off);
        // A plug-in that faulted stays out of the run while it stays in the graph.
        std::vector<INkTrackPlugIn*> faulted;
        for (INkTrackPlugIn* p : m_fxFaulted)
            if (std::find(m_fxRun.begin(), m_fxRun.end(), p) != m_fxRun.end())
                faulted.push_back(p);
        m_fxFaulted.swap(faulted);
    }
    for (INkTrackPlugIn* p : run)
        p->Release();
    for (IUnknown* u : fx)
        u->Release();
    UpdateLatency();
    return result;
}

// Sums the delay of the plug-ins that are not bypassed and publishes it, along with the count
// HasFx reads. It copies the list with references under the lock, then queries without it, so a
// slow plug-in does not block the mixer and a concurrent removal cannot free one in use.
void CStrip::UpdateLatency()
{
    std::vector<IUnknown*> fx;
    {
        CLock l(m_lock);
        m_fxCount.store(static_cast<int32_t>(m_fxRun.size()), std::memory_order_relaxed);
        for (IUnknown* u : m_fx)
            if (std::find(m_fxOff.begin(), m_fxOff.end(), u) == m_fxOff.end()) {
                u->AddRef();
                fx.push_back(u);
            }
    }
    int64_t sum = 0;
    for (IUnknown* u : fx) {
        // The plug-in's own code: one that faults here counts no delay (its run reports it).
        DWORD frames = 0;
        (void)NkGuard_CallForeignFn([&] {
            INkPlugInLatency* l = nullptr;
            if (SUCCEEDED(u->QueryInterface(IID_INkPlugInLatency, reinterpret_cast<void**>(&l))) && l) {
                if (FAILED(l->GetLatency(&frames)))
                    frames = 0;
                l->Release();
            }
            u->Release();
            return 0;
        });
        // Each report is capped at 1,048,576 frames and the total at 4,194,304, so absurd values
        // cannot overflow the 32-bit result. Eight plug-ins at the cap sum to 8,388,608 and are
        // stored as 4,194,304.
        sum += std::min<DWORD>(frames, 1u << 20);
    }
    m_fxLatency.store(static_cast<int32_t>(std::min<int64_t>(sum, 1 << 22)), std::memory_order_relaxed);
}

// Delays interleaved audio in place through a ring of delay frames that persists between blocks.
// With a delay of 3, frames 1 2 3 4 5 come out as 0 0 0 1 2, and the next block begins with 3.
void CDelayLine::Process(float* data, int32_t frames, uint16_t channels, int32_t delay)
{
    if (delay <= 0) {
        if (m_delay)
            Reset();
        return;
    }
    // Reset sets m_delay to 0, so the first block after it always lands here; that is where m_at
    // returns to 0 and the ring gets its size back.
    if (delay != m_delay || channels != m_channels) {
        m_line.assign(static_cast<size_t>(delay) * channels, 0.0f);
        m_delay = delay;
        m_channels = channels;
        m_at = 0;
    }
    for (int32_t i = 0; i < frames; ++i) {
        float* slot = &m_line[static_cast<size_t>(m_at) * channels];
        float* frame = data + static_cast<size_t>(i) * channels;
        for (uint16_t c = 0; c < channels; ++c) {
            // The slot holds the frame written one full turn ago. It must be read before the new
            // sample overwrites it.
            const float v = slot[c];
            slot[c] = frame[c];
            frame[c] = v;
        }
        m_at = m_at + 1 == delay ? 0 : m_at + 1;
    }
}

namespace {

struct tFXCALL {
    INkTrackPlugIn* plugIn;
    float* buf;
    DWORD frames;
    DWORD channels;
};

int32_t NKCALL CallFx(void* context)
{
    auto* c = static_cast<tFXCALL*>(context);
    return c->plugIn->Process(c->buf, c->frames, c->channels);
}

struct tCLASSCALL {
    IUnknown* plugIn;
    GUID clsid;
};

// The class of a plug-in that has just faulted, asked under the guard too.
int32_t NKCALL CallClass(void* context)
{
    auto* c = static_cast<tCLASSCALL*>(context);
    IPersist* persist = nullptr;
    if (SUCCEEDED(c->plugIn->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))) && persist) {
        // If the plug-in does not answer, clsid stays the zero GUID its caller put there, and the
        // report still goes out.
        persist->GetClassID(&c->clsid);
        persist->Release();
    }
    return 0;
}

// The reports waiting for the user-interface thread; the oldest are kept when it is full.
constexpr int32_t kMaxFaults = 16;
struct tFAULTQUEUE {
    CRITICAL_SECTION lock;
    tNKFXFAULT items[kMaxFaults];
    int32_t first = 0;
    int32_t count = 0;
    tFAULTQUEUE() { InitializeCriticalSection(&lock); }
};

tFAULTQUEUE& Faults()
{
    // Allocated once and never freed, so the queue and its lock remain usable while other static
    // objects are being destroyed.
    static tFAULTQUEUE* q = new tFAULTQUEUE();
    return *q;
}

void QueueFault(const tNKFXFAULT& f)
{
    tFAULTQUEUE& q = Faults();
    CLock l(&q.lock);
    if (q.count == kMaxFaults)
        return;
    // The write position wraps round the ring: with first 14 and count 3, the new item goes to
    // slot 1.
    q.items[(q.first + q.count) % kMaxFaults] = f;
    ++q.count;
}

} // namespace

// Each plug-in runs under the guard for code of others: one that faults (or throws) or fails leaves the block as it found
// it, one whose samples come back not finite leaves silence, and neither is called again; the
// strip's sound goes on.
void CStrip::RunFx(float* buf, int32_t frames, uint16_t channels)
{
    if (frames <= 0 || m_fxRun.empty())
        return;
    // Counts samples, not frames: 512 frames of 2 channels make 1024.
    const size_t n = static_cast<size_t>(frames) * channels;
    // The copy buffer grows but does not shrink, so once the largest block has been seen no
    // further allocation is needed for it.
    if (m_fxCopy.size() < n)
        m_fxCopy.resize(n);
    for (size_t i = 0; i < m_fxRun.size(); ++i) {
        INkTrackPlugIn* p = m_fxRun[i];
        if (std::find(m_fxFaulted.begin(), m_fxFaulted.end(), p) != m_fxFaulted.end() ||
            std::find(m_fxOff.begin(), m_fxOff.end(), m_fx[i]) != m_fxOff.end())
            continue;
        // Plug-ins write over their input, so the block is saved afresh before each one. A failure
        // then undoes that plug-in alone and keeps the work of those before it.
        memcpy(m_fxCopy.data(), buf, n * sizeof(float));
        tFXCALL c = {p, buf, static_cast<DWORD>(frames), channels};
        int32_t result = 0;
        uint32_t code = 0;
        const uint32_t fault = NkGuard_CallForeign(CallFx, &c, &result);
        const int32_t kind = NkFx_CheckProcess(fault, result, buf, static_cast<int32_t>(n), &code);
        // A negative kind means the call went well, and the processed block passes to the next
        // plug-in.
        if (kind < 0)
            continue;
        if (kind == NKFXFAULT_NONFINITE)
            std::fill(buf, buf + n, 0.0f);
        else
            memcpy(buf, m_fxCopy.data(), n * sizeof(float));
        m_fxFaulted.push_back(p);
        // Foreign code may leave the floating-point control state changed; this restores the
        // default before the rest of the mix runs.
        _fpreset();
        tCLASSCALL k = {m_fx[i], GUID{}};
        (void)NkGuard_CallForeign(CallClass, &k, nullptr);
        QueueFault({m_kind, m_index, static_cast<int32_t>(i), k.clsid, code, static_cast<uint32_t>(kind)});
    }
}

HRESULT Enum_Create(const std::vector<IUnknown*>& items, IEnumUnknown** out)
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CEnum(items);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace nkengine

namespace nkengine {

namespace {

struct tSTARTCALL {
    IUnknown* plugIn;
    DWORD rate;
};

// Plug-ins without the run interface are skipped and count as started. Those that have it are told
// two channels and the rate.
int32_t NKCALL CallStart(void* context)
{
    auto* c = static_cast<tSTARTCALL*>(context);
    INkPlugInRun* run = nullptr;
    if (SUCCEEDED(c->plugIn->QueryInterface(IID_INkPlugInRun, reinterpret_cast<void**>(&run))) && run) {
        run->Start(2, c->rate);
        run->Release();
    }
    return 0;
}

} // namespace

void CStrip::StartRun(DWORD rate)
{
    m_fxFaulted.clear();
    m_inDelay.Reset();
    m_outDelay.Reset();
    // Bypassed plug-ins are started too, so one switched on in mid-run has already had its start
    // call.
    for (size_t i = 0; i < m_fx.size(); ++i) {
        tSTARTCALL c = {m_fx[i], rate};
        // A nonzero code means the start call faulted. The plug-in then sits out this run, and the
        // next StartRun gives it another chance.
        if (const uint32_t code = NkGuard_CallForeign(CallStart, &c, nullptr)) {
            m_fxFaulted.push_back(m_fxRun[i]);
            _fpreset();
            tCLASSCALL k = {m_fx[i], GUID{}};
            (void)NkGuard_CallForeign(CallClass, &k, nullptr);
            QueueFault({m_kind, m_index, static_cast<int32_t>(i), k.clsid, code, NKFXFAULT_EXCEPTION});
        }
    }
}

} // namespace nkengine

// Hands out the oldest report and removes it; S_FALSE means none is waiting, so a caller can loop
// until then. A null pointer discards the report.
HRESULT NKCALL Mixer_TakeFxFault(tNKFXFAULT* fault)
{
    nkengine::tFAULTQUEUE& q = nkengine::Faults();
    nkengine::CLock l(&q.lock);
    if (!q.count)
        return S_FALSE;
    if (fault)
        *fault = q.items[q.first];
    q.first = (q.first + 1) % nkengine::kMaxFaults;
    --q.count;
    return S_OK;
}
