// Replacing a track's chain by the chooser's chain list, and the effect envelopes that follow.
#include "plugins/fxchain/fx_chain.h"

#include "include/envelope.h"
#include "include/track.h"
#include "model/bus_track_row.h"
#include "model/envelope_set.h"
#include "model/fx_automation.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "model/strip_data.h"
#include "model/track_fx.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "nkplugin.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/chooser/audio_package.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include <vector>

namespace {

// Puts an edited plug-in chain onto an audio track for good, or tries one on a track or mixer
// strip so that it can be heard and then undone. An entry whose graph index lies inside the old
// list stands for the plug-in already there; otherwise a new one is made and given the entry's
// settings. The trial classes remember the list they found and build each trial from it, not from
// the previous trial. Applying a chain and trying one on a strip also renumber the effect
// envelopes. Finish a track trial before applying, because graph indices count positions in the
// original list.
constexpr uint32_t kPrjChainChanged = 0x10000000;
constexpr uint32_t kPrjFxChanged = 0x800000;

// Looks an entry up by its address, because positions shift while the chain is rearranged; -1
// means that it is no longer in the list.
int32_t PositionOf(const tTRACK* track, const tFXCHAINENTRY* e)
{
    for (int32_t i = 0, n = TrackFx_GetCount(track); i < n; ++i)
        if (TrackFx_GetAt(track, i) == e)
            return i;
    return -1;
}

// A hook that is not set makes this a no-op, so the chain code also runs without a transport. Each
// call here is paired with TransportResume on the way out.
void TransportSuspend()
{
    if (MixerStrip_GetHooks().pfnTransportSuspend)
        MixerStrip_GetHooks().pfnTransportSuspend();
}

void TransportResume()
{
    if (MixerStrip_GetHooks().pfnTransportResume)
        MixerStrip_GetHooks().pfnTransportResume(0);
}

} // namespace

void Automation_RemapTrackFxEnvelopes(const tFXREMAPPAIR* pairs, int32_t count, tTRACK* track)
{
    // The pairs are flattened to old, new, old, new, while the count passed on still counts pairs:
    // {0,2} and {1,-1} become 0, 2, 1, -1 with a count of 2. A new index of -1 stands for a
    // plug-in that has left the chain.
    std::vector<int32_t> flat;
    for (int32_t i = 0; pairs && i < count; ++i) {
        flat.push_back(pairs[i].nOld);
        flat.push_back(pairs[i].nNew);
    }
    Automation_RetargetTrackFxEnvelopes(track, flat.data(), count);
}

void Automation_FormatFxEnvelopeName(const tTRACK* track, int32_t plugIn, const wchar_t* param, wchar_t* buffer,
                                     int length)
{
    if (!buffer || length <= 0)
        return;
    const tFXCHAINENTRY* e = TrackFx_GetAt(track, plugIn);
    const wchar_t* name = e ? e->szName : L"";
    PlugInName_StripBrand(name, &name);
    wchar_t text[200];
    std::swprintf(text, 200, L"%ls: %ls", name, param ? param : L"");
    // wcsncpy writes no terminator when the text fills the buffer, so the last element is set to
    // null afterwards and a long name is cut there.
    std::wcsncpy(buffer, text, length);
    buffer[length - 1] = 0;
}

// A new plug-in of an entry that carries settings (from a package) starts with them.
static void LoadEntryState(IUnknown* plugIn, const tPLUGINCHAINENTRY* entry)
{
    // An entry without settings leaves the new plug-in at its own defaults.
    if (!plugIn || !entry->hState1 || entry->cbState1 <= 0)
        return;
    IPersistStream* persist = nullptr;
    if (FAILED(plugIn->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist))) || !persist)
        return;
    const void* from = GlobalLock(entry->hState1);
    // The stream gets a copy of its own: created with TRUE, it frees its memory on its last
    // release, and the entry's block has to survive for later loads. If no stream can be made,
    // nobody has taken the copy over and it is freed here.
    HGLOBAL copy = from ? GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(entry->cbState1)) : nullptr;
    IStream* stream = nullptr;
    if (copy) {
        std::memcpy(GlobalLock(copy), from, static_cast<size_t>(entry->cbState1));
        GlobalUnlock(copy);
        if (SUCCEEDED(CreateStreamOnHGlobal(copy, TRUE, &stream)))
            (void)persist->Load(stream);
        else
            GlobalFree(copy);
    }
    if (from)
        GlobalUnlock(entry->hState1);
    if (stream)
        stream->Release();
    persist->Release();
}

// Returns NK_S_OK even when some plug-ins could not be made; their number goes to dropped. A track
// that is not an audio track is left untouched and also counts as success.
NKRESULT FxChain_ApplyToTrack(tPROJECT* project, tTRACK* track, const tPLUGINCHAIN* chain, int32_t* dropped)
{
    if (dropped)
        *dropped = 0;
    if (!track || !chain)
        return NK_E_INVALIDARG;
    if (track->nType != TRACKTYPE_AUDIO)
        return NK_S_OK;
    int32_t n = TrackFx_GetCount(track);
    // The old entries are remembered by address before anything moves, so that a graph index still
    // finds its plug-in after removals and moves have changed the positions.
    std::vector<tFXCHAINENTRY*> old(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        old[i] = TrackFx_GetAt(track, i);
    // An old plug-in that no chain entry refers to stays false here and is removed below.
    std::vector<bool> kept(static_cast<size_t>(n), false);
    for (int32_t k = 0; k < chain->nCount; ++k) {
        int32_t g = PlugInChain_GetAt(chain, k)->nGraphIndex;
        if (g >= 0 && g < n)
            kept[g] = true;
    }

    // The envelopes and the effect list are saved before the first change, since the undo step
    // needs the state from before the edit.
    CEditStep step(project, EDITKIND_TRACKFXCHAIN);
    if (step.On()) {
        (void)EditTx_SaveTrack(project, track, UNDOSAVE_TRACKENVELOPES, 0);
        (void)EditTx_SaveTrack(project, track, UNDOSAVE_TRACKFXLIST, 0);
    }
    TransportSuspend();
    int32_t lost = 0;
    std::vector<tFXREMAPPAIR> pairs;
    {
        CProjectLock lock(project, 1);
        // Runs from the end, so that a removal does not shift the indices still to be visited.
        for (int32_t i = n - 1; i >= 0; --i)
            if (!kept[i])
                TrackFx_Remove(project, track, i, 0);
        // The place the next entry takes. With old A, B, C and a chain of C, a new X, then A, B is
        // removed first; C moves from 1 to 0, X is inserted at 1, and A already stands at 2.
        int32_t at = 0;
        for (int32_t k = 0; k < chain->nCount; ++k) {
            const tPLUGINCHAINENTRY* e = PlugInChain_GetAt(chain, k);
            int32_t g = e->nGraphIndex;
            if (g >= 0 && g < n) {
                int32_t j = PositionOf(track, old[g]);
                if (j >= 0 && j != at)
                    TrackFx_MoveTo(track, j, at);
                ++at;
            } else if (TrackFx_InsertByClsidAt(project, track, e->clsid, at) == NK_S_OK) {
                if (const tFXCHAINENTRY* made = TrackFx_GetAt(track, at))
                    LoadEntryState(made->pPlugIn ? static_cast<IUnknown*>(made->pPlugIn) : made->pFilter, e);
                ++at;
            } else {
                // A plug-in that cannot be made takes no place: at stays put and the next entry
                // closes the gap.
                ++lost;
            }
        }
        // Compares each old position with the final one and records only the differences. In the
        // example above the pairs are {0,2}, {1,-1} and {2,0}. This has to wait until all moves
        // are done, as the positions in between mean nothing.
        for (int32_t i = 0; i < n; ++i) {
            int32_t now = kept[i] ? PositionOf(track, old[i]) : -1;
            if (now != i)
                pairs.push_back({i, now});
        }
        Automation_RemapTrackFxEnvelopes(pairs.data(), static_cast<int32_t>(pairs.size()), track);
    }
    TransportResume();
    // Heard at once while the transport plays, its latency primed anew.
    (void)TrackFx_RebuildLiveGraph(project, track);
    step.Done(NK_S_OK);
    Model_OrChanges(project, kPrjChainChanged | kPrjFxChanged);
    if (dropped)
        *dropped = lost;
    return NK_S_OK;
}

// Remembers the list as it stands now. Graph indices passed to SetPlugInList count positions in
// this snapshot, and Finish restores it.
CTrackChainGraph::CTrackChainGraph(tTRACK* track) : m_track(track)
{
    for (int32_t i = 0, n = TrackFx_GetCount(track); i < n; ++i)
        m_original.push_back(TrackFx_GetAt(track, i));
}

CTrackChainGraph::~CTrackChainGraph()
{
    Finish();
}

// The track's list holds exactly these entries, in this order (none is freed here).
void CTrackChainGraph::SetList(const std::vector<tFXCHAINENTRY*>& order)
{
    tNKLIST* list = m_track->block.audio.pFxChain;
    if (!list)
        return;
    // Taking entries out of the list does not destroy them; m_original and m_made still hold the
    // pointers, which is what lets a trial drop a plug-in and bring it back later.
    NkList_DeleteList(list, 0, -1, 0);
    if (!order.empty())
        NkList_InsertList(list, 0, order.data(), static_cast<int32_t>(order.size()));
    // Each entry carries its own position, which must agree with its place after any reordering.
    for (int32_t i = 0; i < list->nCount; ++i)
        TrackFx_GetAt(m_track, i)->nPosition = i;
    ++m_track->nChangeCount;
}

// Swaps the track's list for a trial one without an undo step and without touching the envelopes.
// It can be called repeatedly, and each call starts again from m_original. NK_S_FALSE means that
// the trial is in place but lacks at least one plug-in.
NKRESULT CTrackChainGraph::SetPlugInList(const tPLUGINCHAIN* chain)
{
    if (!m_track || !chain || TrackFx_EnsureList(m_track) != NK_S_OK)
        return NK_E_INVALIDARG;
    tPROJECT* project = m_track->pProject;
    std::vector<tFXCHAINENTRY*> order;
    NKRESULT result = NK_S_OK;
    TransportSuspend();
    {
        CProjectLock lock(project, 1);
        SetList({});
        for (int32_t k = 0; k < chain->nCount && static_cast<int32_t>(order.size()) < TRACKFX_MAX; ++k) {
            const tPLUGINCHAINENTRY* c = PlugInChain_GetAt(chain, k);
            const int32_t g = c->nGraphIndex;
            if (g >= 0 && g < static_cast<int32_t>(m_original.size())) {
                order.push_back(m_original[g]);
                continue;
            }
            tFXCHAINENTRY* made = nullptr;
            // A plug-in made for the same chain entry in an earlier trial is used again, which
            // spares making and loading it anew. The class is compared too, in case the entry now
            // names another plug-in, and one already in the order is passed over so that it is not
            // listed twice.
            for (const tMADE& m : m_made)
                if (m.from == c && m.clsid == c->clsid &&
                    std::find(order.begin(), order.end(), m.entry) == order.end())
                    made = m.entry;
            if (!made) {
                // Made in the emptied list and taken out of it again: the list holds the order below.
                if (TrackFx_InsertByClsidAt(project, m_track, c->clsid, 0) != NK_S_OK) {
                    result = NK_S_FALSE;   // a plug-in that cannot be made is not heard
                    continue;
                }
                made = TrackFx_GetAt(m_track, 0);
                NkList_DeleteList(m_track->block.audio.pFxChain, 0, 1, 0);
                if (made)
                    LoadEntryState(made->pPlugIn ? static_cast<IUnknown*>(made->pPlugIn) : made->pFilter, c);
                m_made.push_back({c, c->clsid, made});
            }
            order.push_back(made);
        }
        SetList(order);
    }
    TransportResume();
    m_changed = true;
    return result;
}

// Brings the original list back and destroys the trial plug-ins. Without a trial since the last
// call it does nothing, so the destructor may safely follow an explicit call.
void CTrackChainGraph::Finish()
{
    if (!m_changed || !m_track)
        return;
    m_changed = false;
    tPROJECT* project = m_track->pProject;
    TransportSuspend();
    {
        CProjectLock lock(project, 1);
        // The trial plug-ins are appended behind the originals, because TrackFx_Remove takes a
        // position in the list. With 3 originals and 2 made, the loop below removes position 4,
        // then 3, and the originals remain.
        std::vector<tFXCHAINENTRY*> all = m_original;
        for (const tMADE& m : m_made)
            all.push_back(m.entry);
        SetList(all);
    }
    // The plug-ins made meanwhile go the way every removed plug-in goes.
    for (size_t i = m_made.size(); i > 0; --i)
        TrackFx_Remove(project, m_track, static_cast<int32_t>(m_original.size() + i - 1), 0);
    m_made.clear();
    TransportResume();
}

void FxChain_SuspendTransport(int suspend)
{
    if (suspend)
        TransportSuspend();
    else
        TransportResume();
}

namespace {

// The row's envelope set of a strip, or null.
tENVELOPESET* StripEnvelopes(tMIXERSTRIP* strip)
{
    CBusTrackRow* row = BusTrackRow_Get(strip);
    return row ? BusTrackRow_GetEnvelopeSet(row, 0) : nullptr;
}

// An envelope set aside with its plug-in: no plug-in has a negative index.
int32_t SetAsideId(int32_t original)
{
    // Maps 0 to -2 and 3 to -5, so the original index is not lost. -1 is never produced for an
    // index from 0 up, which lets Finish recognise its own marks by testing for -2 or lower.
    return -2 - original;
}

// The class is cleared first, so a caller that ignores the result still reads a defined value.
bool ClassOf(IUnknown* plugIn, GUID* clsid)
{
    IPersist* persist = nullptr;
    *clsid = GUID{};
    if (!plugIn || FAILED(plugIn->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))) || !persist)
        return false;
    const bool ok = SUCCEEDED(persist->GetClassID(clsid));
    persist->Release();
    return ok;
}

} // namespace

// Builds a chain from what the strip holds, passing each plug-in's strip position along with its
// entry. If one entry cannot be added, the partly built chain is freed and null returned.
// Otherwise the caller owns the chain.
tPLUGINCHAIN* PlugInChain_FromStrip(tMIXERSTRIP* strip, int32_t maximum)
{
    tPLUGINCHAIN* c = PlugInChain_Create(maximum);
    if (!c)
        return nullptr;
    for (int32_t i = 0, n = BusFx_GetCount(strip); i < n; ++i) {
        IUnknown* plugIn = BusFx_GetAt(strip, i);
        GUID clsid;
        ClassOf(plugIn, &clsid);
        if (plugIn)
            plugIn->Release();
        wchar_t name[260] = {};
        PlugInTree_GetAudioPlugInName(name, clsid, 260);
        if (NK_FAILED(PlugInChain_Insert(c, -1, clsid, name, i))) {
            PlugInChain_Free(c, 1);
            return nullptr;
        }
    }
    c->nAppliedCount = c->nCount;
    PlugInChain_RefreshNames(c, 0);
    return c;
}

// Takes the snapshot that trials and the restore work from: the plug-ins with their references,
// their enabled states, and the envelopes with the index each had. It must therefore be made
// before the strip is changed.
CStripChainGraph::CStripChainGraph(tPROJECT* project, tMIXERSTRIP* strip) : m_project(project), m_strip(strip)
{
    for (int32_t i = 0, n = BusFx_GetCount(strip); i < n; ++i) {
        IUnknown* plugIn = BusFx_GetAt(strip, i);
        // Stopping at the first gap keeps the index in m_original equal to the strip position, and
        // m_enabled parallel to it.
        if (!plugIn)
            break;
        m_original.push_back(plugIn);
        m_enabled.push_back(BusFx_IsBypassed(strip, i) ? 0 : 1);
    }
    tENVELOPESET* set = StripEnvelopes(strip);
    for (int32_t i = 0, n = EnvelopeSet_GetCount(set); i < n; ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (e && EnvelopeKind_IsPlugIn(e->nKind) && e->nEffectId >= 0)
            m_envelopes.push_back({e, e->nEffectId});
    }
}

// Keeps the current list unless Finish(false) was called before, since only the first Finish has
// an effect. To go back to the original chain, call it explicitly.
CStripChainGraph::~CStripChainGraph()
{
    Finish(true);
    for (tMADE& m : m_made)
        m.plugIn->Release();
    for (IUnknown* u : m_original)
        u->Release();
}

// Hands the list to the mixer and renumbers the envelopes under the same lock. If the mixer
// refuses the list, the envelopes keep their indices.
NKRESULT CStripChainGraph::SetList(const std::vector<IUnknown*>& order, const std::vector<int32_t>& enabled)
{
    const tMIXERHOOKS& h = MixerStrip_GetHooks();
    if (!h.pfnFxSetList)
        return NK_E_NOTIMPL;
    TransportSuspend();
    NKRESULT hr;
    {
        CProjectLock lock(m_project, 1);
        hr = h.pfnFxSetList(m_strip, order.data(), static_cast<int32_t>(order.size()), enabled.data());
        // Each envelope goes with its plug-in; one whose plug-in left the chain is set aside.
        if (NK_SUCCEEDED(hr)) {
            // The new index is worked out from the original one, so repeated trials do not add up.
            // If A, B, C becomes C, X, A, an envelope of A goes from 0 to 2, one of B to -3, and
            // one of C from 2 to 0.
            for (tENVMARK& m : m_envelopes) {
                int32_t at = -1;
                if (m.original < static_cast<int32_t>(m_original.size()))
                    for (size_t k = 0; k < order.size() && at < 0; ++k)
                        if (order[k] == m_original[m.original])
                            at = static_cast<int32_t>(k);
                m.envelope->nEffectId = at >= 0 ? at : SetAsideId(m.original);
            }
            if (tENVELOPESET* set = StripEnvelopes(m_strip))
                ++set->nChangeCount;
        }
    }
    FxAutomation_BindBusGraph(m_strip);
    TransportResume();
    return hr;
}

NKRESULT CStripChainGraph::SetPlugInList(const tPLUGINCHAIN* chain)
{
    if (!m_strip || !chain || m_finished)
        return NK_E_INVALIDARG;
    std::vector<IUnknown*> order;
    std::vector<int32_t> enabled;
    NKRESULT result = NK_S_OK;
    for (int32_t k = 0; k < chain->nCount; ++k) {
        const tPLUGINCHAINENTRY* c = PlugInChain_GetAt(chain, k);
        const int32_t g = c->nGraphIndex;
        // Each original is used once. A second entry with the same index falls through and gets a
        // plug-in of its own.
        if (g >= 0 && g < static_cast<int32_t>(m_original.size()) &&
            std::find(order.begin(), order.end(), m_original[g]) == order.end()) {
            order.push_back(m_original[g]);
            // An original returns with the bypass state it had at the start; a new plug-in below
            // starts enabled.
            enabled.push_back(m_enabled[g]);
            continue;
        }
        IUnknown* made = nullptr;
        for (const tMADE& m : m_made)
            if (m.from == c && m.clsid == c->clsid && std::find(order.begin(), order.end(), m.plugIn) == order.end())
                made = m.plugIn;
        if (!made) {
            // Only a plug-in of the installed lists is made.
            if (NkPlugIn_Create(&c->clsid, &IID_IUnknown, reinterpret_cast<void**>(&made)) != 0 || !made) {
                result = NK_S_FALSE;   // a plug-in that cannot be made is not heard
                continue;
            }
            LoadEntryState(made, c);
            // The reference stays with this object until the destructor, so a plug-in dropped from
            // one trial can return in the next.
            m_made.push_back({c, c->clsid, made});
        }
        order.push_back(made);
        enabled.push_back(1);
    }
    NKRESULT hr = SetList(order, enabled);
    m_changed = true;
    // A failure to set the list outweighs a plug-in that could not be made.
    return NK_FAILED(hr) ? hr : result;
}

// Ends the trials once, either keeping the last list or restoring the first. After this
// SetPlugInList refuses further chains.
void CStripChainGraph::Finish(bool keep)
{
    if (m_finished)
        return;
    m_finished = true;
    if (!keep) {
        if (m_changed)
            SetList(m_original, m_enabled);
        // SetList renumbers the envelopes only when the mixer accepts the list, so their indices
        // are put back here in either case.
        for (tENVMARK& m : m_envelopes)
            m.envelope->nEffectId = m.original;
        return;
    }
    // The envelopes of the plug-ins that went go with them.
    tENVELOPESET* set = StripEnvelopes(m_strip);
    if (!set)
        return;
    CProjectLock lock(m_project, 1);
    // Goes backwards because removals shorten the set. Marks of -2 or lower belong to plug-ins
    // missing from the last list.
    for (int32_t i = EnvelopeSet_GetCount(set) - 1; i >= 0; --i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (e && EnvelopeKind_IsPlugIn(e->nKind) && e->nEffectId <= SetAsideId(0))
            EnvelopeSet_RemoveKind(set, nullptr, e->nKind);
    }
}

NKRESULT CTrackChainGraph::SavePackage(tFXPACKAGEINFO* info)
{
    // Passes the track as it stands rather than m_original. The name is read from the same record
    // that is handed over as info.
    return info ? AudioPackage_SaveTrackChain(m_track, info->szName, info) : NK_E_POINTER;
}

NKRESULT CStripChainGraph::SavePackage(tFXPACKAGEINFO* info)
{
    return info ? AudioPackage_SaveStripChain(m_strip, info->szName, info) : NK_E_POINTER;
}
