/*
 * Builds the project's strip and port lists from the engine's enumerators and finds strips in them
 * by position, kind or pointer. BusModel_LoadStrips reuses the model object of a strip the engine
 * still has, so pointers to it outlive a reload, and frees the rest. BusModel_RenumberStrips then
 * gives out the indexes and sorts the list; the lookups by position depend on that order. A list
 * entry owns one reference to its engine object, which the release functions give back.
 */
#include "model/bus_strips.h"
#include "model/bus_track_row.h"

#include <objidl.h>

#include <new>

#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/strip_data.h"
#include "nkengine.h"
#include "nklist.h"

namespace {

constexpr int32_t kNameMax = 260;

tMIXERSTRIP** Items(tNKLIST* list)
{
    return static_cast<tMIXERSTRIP**>(list->pItems);
}

CStripData** Records(tNKLIST* data)
{
    return static_cast<CStripData**>(data->pItems);
}

void ReleasePorts(tNKLIST*& list)
{
    BusModel_ReleaseObjectList(&list);
}

// The strip's place in the list: preview, master, buses, assignable effects, soft synths.
int32_t Rank(int32_t kind)
{
    // The lookups by position count on this order, with preview at 0, master at 1 and buses from
    // 2. Changing a rank means changing those offsets too.
    switch (kind) {
    case STRIPKIND_PREVIEW: return 0;
    case STRIPKIND_MASTER: return 1;
    case STRIPKIND_BUS: return 2;
    case STRIPKIND_FX: return 3;
    case STRIPKIND_SYNTH: return 4;
    default: return 5;
    }
}

int NKCALL CompareStrips(void*, const void* a, const void* b)
{
    // The sort passes pointers to list slots, and a slot holds a strip pointer, hence the double
    // step. Kind decides first, then index, so bus 2 comes before effect 0.
    const tMIXERSTRIP* x = *static_cast<tMIXERSTRIP* const*>(a);
    const tMIXERSTRIP* y = *static_cast<tMIXERSTRIP* const*>(b);
    if (Rank(x->nKind) != Rank(y->nKind))
        return Rank(x->nKind) < Rank(y->nKind) ? -1 : 1;
    return x->nIndex < y->nIndex ? -1 : x->nIndex > y->nIndex ? 1 : 0;
}

// Every object an engine enumerator hands out, each counted for the caller.
template <class F> HRESULT ForEachObject(IEnumUnknown* e, F&& f)
{
    // Passes the reference of each object on to f, which has to store or release it. Ends at the
    // first result other than S_OK or at a null object.
    IUnknown* u = nullptr;
    while (e->Next(1, &u, nullptr) == S_OK && u)
        f(u);
    return S_OK;
}

// A strip that stays in the engine keeps its records there for the next load.
void FreeStrip(tMIXERSTRIP* s, int force)
{
    // Records are destroyed when forced, when there is no engine strip, or when its id is -1.
    // Otherwise they stay in the data list that BusModel_RenumberStrips handed to the engine, and
    // the next load picks them up there.
    if (force || !s->pEngine || s->pEngine->GetId() == -1)
        MixerStrip_DestroyData(s);
    if (s->pEngine)
        s->pEngine->Release();
    delete s;
}

bool Notifying(int32_t code)
{
    return code == STRIPLOAD_REBUILT || code == STRIPLOAD_ADDED || code == STRIPLOAD_DELETED;
}

} // namespace

void BusModel_ReleaseObjectList(tNKLIST** list)
{
    if (!list || !*list)
        return;
    auto** items = static_cast<IUnknown**>((*list)->pItems);
    // Empty slots are passed over. The caller's pointer is nulled at the end, so a second call
    // does nothing.
    for (int32_t i = 0; i < (*list)->nCount; ++i)
        if (items[i])
            items[i]->Release();
    NkList_Destroy(*list);
    *list = nullptr;
}

bool BusModel_TransportRuns()
{
    INKTransport* t = nullptr;
    bool running = SUCCEEDED(Transport_QueryInternalInterface(IID_INKTransport, reinterpret_cast<void**>(&t))) && t &&
                   t->IsRunning();
    if (t)
        t->Release();
    return running;
}

tNKLIST* BusModel_GetStripList(tPROJECT* p)
{
    return p ? p->audio.pStrips : nullptr;
}

int32_t BusModel_GetStripCount(tPROJECT* p)
{
    return p && p->audio.pStrips ? p->audio.pStrips->nCount : 0;
}

tMIXERSTRIP* BusModel_GetStripAt(tPROJECT* p, int32_t n)
{
    // The count is 0 for a null project or a list not yet loaded, so the range test covers those
    // cases too.
    return n >= 0 && n < BusModel_GetStripCount(p) ? Items(p->audio.pStrips)[n] : nullptr;
}

tMIXERSTRIP* BusModel_GetBusStrip(tPROJECT* p, int32_t position)
{
    // Position 0 is the first bus, at list place 2 behind preview and master. The strip's own
    // nIndex is one higher than the position.
    return p && position >= 0 && position < p->audio.nBusCount ? BusModel_GetStripAt(p, position + 2) : nullptr;
}

tMIXERSTRIP* BusModel_GetFxStrip(tPROJECT* p, int32_t n)
{
    // Effects follow the buses: with 3 buses, effect 1 is at 3 + 1 + 2 = 6. The block's counts
    // have to agree with the loaded list, or the place belongs to another kind.
    return p && n >= 0 && n < p->audio.nFxCount ? BusModel_GetStripAt(p, p->audio.nBusCount + n + 2) : nullptr;
}

tMIXERSTRIP* BusModel_GetSynthStrip(tPROJECT* p, int32_t n)
{
    if (!p || n < 0 || n >= p->audio.nSynthCount)
        return nullptr;
    // Synths come last: with 3 buses and 2 effects, synth 0 is at 3 + 2 + 0 + 2 = 7.
    return BusModel_GetStripAt(p, p->audio.nBusCount + p->audio.nFxCount + n + 2);
}

namespace {

INKMixerStrip* PortAt(tNKLIST* list, int32_t n)
{
    return list && n >= 0 && n < list->nCount ? static_cast<INKMixerStrip**>(list->pItems)[n] : nullptr;
}

bool Holds(tNKLIST* list, const void* object)
{
    // Compares addresses and does not look into the object, so a pointer to a strip that may
    // already be gone can be tested.
    for (int32_t i = 0; list && object && i < list->nCount; ++i)
        if (static_cast<void**>(list->pItems)[i] == object)
            return true;
    return false;
}

} // namespace

INKMixerStrip* BusModel_GetInputPort(tPROJECT* p, int32_t n)
{
    return p ? PortAt(p->audio.pInputPorts, n) : nullptr;
}

INKMixerStrip* BusModel_GetOutputPort(tPROJECT* p, int32_t n)
{
    return p ? PortAt(p->audio.pOutputPorts, n) : nullptr;
}

bool BusModel_IsStrip(tPROJECT* p, const void* object)
{
    return p && Holds(p->audio.pStrips, object);
}

const void* BusModel_FindTarget(tPROJECT* p, const void* object)
{
    return p && (Holds(p->audio.pStrips, object) || Holds(p->audio.pOutputPorts, object)) ? object : nullptr;
}

tMIXERSTRIP* BusModel_GetPreviewStrip(tPROJECT* p)
{
    return BusModel_GetStripAt(p, 0);
}

tMIXERSTRIP* BusModel_GetMasterStrip(tPROJECT* p)
{
    return BusModel_GetStripCount(p) >= 2 ? BusModel_GetStripAt(p, 1) : nullptr;
}

tMIXERSTRIP* BusModel_FindStrip(tPROJECT* p, int kind, int index)
{
    // The preview kind is refused; it has BusModel_GetPreviewStrip.
    if (kind != STRIPKIND_MASTER && kind != STRIPKIND_BUS && kind != STRIPKIND_FX && kind != STRIPKIND_SYNTH)
        return nullptr;
    for (int32_t i = 0; i < BusModel_GetStripCount(p); ++i) {
        tMIXERSTRIP* s = Items(p->audio.pStrips)[i];
        // The master matches whatever index is given. The search goes by kind and index, so it
        // does not depend on the list being sorted.
        if (s->nKind == kind && (kind == STRIPKIND_MASTER || s->nIndex == index))
            return s;
    }
    return nullptr;
}

int32_t BusModel_GetOutputPortCount(tPROJECT* p)
{
    return p && p->audio.pOutputPorts ? p->audio.pOutputPorts->nCount : 0;
}

int32_t BusModel_GetInputPortCount(tPROJECT* p)
{
    return p && p->audio.pInputPorts ? p->audio.pInputPorts->nCount : 0;
}

int32_t BusModel_GetStripOutputPairs(tPROJECT* p, int32_t bus)
{
    // Bus 0 stands for the master here, and real buses count from 1. Without a strip or engine
    // side the answer is 1 pair.
    tMIXERSTRIP* s = bus == 0 ? BusModel_FindStrip(p, STRIPKIND_MASTER, 0) : BusModel_FindStrip(p, STRIPKIND_BUS, bus);
    return s && s->pEngine ? s->pEngine->GetOutputPairs() : 1;
}

void BusModel_FreeStripList(tNKLIST** list, int force)
{
    if (!list || !*list)
        return;
    tNKLIST* l = *list;
    for (int32_t i = 0; i < l->nCount; ++i)
        if (Items(l)[i])
            FreeStrip(Items(l)[i], force);
    NkList_Destroy(l);
    *list = nullptr;
}

NKRESULT BusModel_ReleaseStrips(tPROJECT* p, int32_t code, int force)
{
    if (!p)
        return NK_E_INVALIDARG;
    // A code outside the three in Notifying leaves the lists in place unless the release is
    // forced.
    if (!force && !Notifying(code))
        return NK_S_FALSE;
    tAUDIOPROPS& a = p->audio;
    bool any = a.pStrips || a.pInputPorts || a.pOutputPorts;
    BusModel_FreeStripList(&a.pStrips, force);
    ReleasePorts(a.pInputPorts);
    ReleasePorts(a.pOutputPorts);
    return any ? NK_S_OK : NK_S_FALSE;
}

NKRESULT BusModel_LoadStrips(tPROJECT* p, int32_t code)
{
    if (!p)
        return NK_E_INVALIDARG;
    INKMixer* mixer = nullptr;
    HRESULT hr = Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer));
    if (FAILED(hr) || !mixer)
        return FAILED(hr) ? hr : NK_E_UNEXPECTED;
    IEnumUnknown* strips = nullptr;
    hr = mixer->EnumStrips(&strips);
    if (FAILED(hr) || !strips) {
        mixer->Release();
        return FAILED(hr) ? hr : NK_E_UNEXPECTED;
    }
    // A strip that stays in the engine keeps its model side (and every pointer to it).
    tAUDIOPROPS& a = p->audio;
    // Set aside, not freed: its strips are matched with the enumerated ones below, and those left
    // over are freed after the enumeration.
    tNKLIST* old = a.pStrips;
    a.pStrips = nullptr;
    ReleasePorts(a.pInputPorts);
    ReleasePorts(a.pOutputPorts);
    if (NkList_CreateExZ(&a.pStrips, 4, -1, -1, 0, 0, nullptr, nullptr) < 0 ||
        NkList_CreateExZ(&a.pOutputPorts, 4, -1, -1, 0, 0, nullptr, nullptr) < 0) {
        if (a.pStrips)
            NkList_Destroy(a.pStrips);
        // Puts the previous strips back, so a failed load does not lose them. The port lists were
        // released above and stay empty.
        a.pStrips = old;
        strips->Release();
        mixer->Release();
        return NK_E_OUTOFMEMORY;
    }
    NKRESULT result = NK_S_OK;
    ForEachObject(strips, [&](IUnknown* u) {
        INKMixerStrip* s = static_cast<INKMixerStrip*>(u);
        const int32_t kind = s->GetKind();
        if (kind == STRIPKIND_PORT) {
            // The list takes over the enumerator's reference, so it is released here only if the
            // insertion fails. The enumeration still runs on after an error, so the remaining
            // objects are stored or released too.
            if (NkList_InsertList(a.pOutputPorts, -1, &s, 1) < 0) {
                s->Release();
                result = NK_E_OUTOFMEMORY;
            }
            return;
        }
        if (kind != STRIPKIND_MASTER && kind != STRIPKIND_BUS && kind != STRIPKIND_FX && kind != STRIPKIND_SYNTH &&
            kind != STRIPKIND_PREVIEW) {
            s->Release();
            return;
        }
        tMIXERSTRIP* m = nullptr;
        // Matching by address is sound because the old model object still holds a reference, which
        // keeps the engine from destroying the strip and reusing its address.
        for (int32_t i = 0; old && i < old->nCount && !m; ++i)
            if (Items(old)[i] && Items(old)[i]->pEngine == s) {
                m = Items(old)[i];
                Items(old)[i] = nullptr;
                s->Release();   // the model side holds its own reference already
            }
        bool kept = m != nullptr;
        if (!m)
            m = new (std::nothrow) tMIXERSTRIP{kind, 0, nullptr, s};
        if (!m || NkList_InsertList(a.pStrips, -1, &m, 1) < 0) {
            // A reused strip has its own reference, given back by FreeStrip. For a new one the
            // enumerator's reference is still open, so it is released separately; m may be null
            // there, which delete allows.
            if (kept)
                FreeStrip(m, 1);
            else {
                delete m;
                s->Release();
            }
            result = NK_E_OUTOFMEMORY;
            return;
        }
        // The records the strip kept through the reload come back with it.
        void* data = nullptr;
        if (!m->pData && SUCCEEDED(s->GetDataList(&data, nullptr)) && data)
            m->pData = static_cast<tNKLIST*>(data);
        if (m->pData) {
            for (int32_t i = 0; i < m->pData->nCount; ++i) {
                // The records may still point at a model object that was freed, or at the
                // temporary one from an apply, so the link is renewed before they are notified.
                Records(m->pData)[i]->m_pStrip = m;
                Records(m->pData)[i]->Notify(code);
            }
        }
    });
    strips->Release();
    // What the engine no longer holds goes, with its records.
    BusModel_FreeStripList(&old, 0);
    if (!a.pInputPorts) {
        IEnumUnknown* inputs = nullptr;
        if (SUCCEEDED(mixer->EnumInputPorts(&inputs)) && inputs &&
            NkList_CreateExZ(&a.pInputPorts, 4, -1, -1, 0, 0, nullptr, nullptr) >= 0) {
            ForEachObject(inputs, [&](IUnknown* u) {
                if (NkList_InsertList(a.pInputPorts, -1, &u, 1) < 0)
                    u->Release();
            });
        }
        if (inputs)
            inputs->Release();
    }
    mixer->Release();
    // Numbers and order come first: a new strip has index 0 until now, and lookups by position
    // need the sorted list.
    BusModel_RenumberStrips(p, a.pStrips, a.pOutputPorts, a.pInputPorts);
    // Every strip but the preview carries its bus track row, which holds its automation.
    BusModel_UpdateInputPortUse(p);
    // Replaces a success with the memory error, but keeps an earlier failure. The lists stay
    // loaded in either case.
    if (BusTrack_CreateRows(p, nullptr) == NK_E_OUTOFMEMORY && NK_SUCCEEDED(result))
        result = NK_E_OUTOFMEMORY;
    return result;
}

void BusModel_RenumberStrips(tPROJECT* p, tNKLIST* strips, tNKLIST* outputs, tNKLIST* inputs)
{
    if (strips) {
        // Numbers are given in list order, before the sort. A list of bus, effect, bus, master
        // becomes bus 1, effect 0, bus 2, master 0, and sorts to master, bus 1, bus 2, effect 0.
        // The preview gets -1.
        int32_t bus = 1, fx = 0, synth = 0;
        for (int32_t i = 0; i < strips->nCount; ++i) {
            tMIXERSTRIP* s = Items(strips)[i];
            switch (s->nKind) {
            case STRIPKIND_MASTER: s->nIndex = 0; break;
            case STRIPKIND_BUS: s->nIndex = bus++; break;
            case STRIPKIND_FX: s->nIndex = fx++; break;
            case STRIPKIND_SYNTH: s->nIndex = synth++; break;
            default: s->nIndex = -1; break;
            }
            wchar_t name[kNameMax];
            // Follows the numbering because the name is looked up by kind and index.
            BusModel_GetStripName(p, s->nKind, s->nIndex, name, kNameMax);
            if (s->pEngine) {
                s->pEngine->SetIndex(s->nIndex);
                // Leaves the record list with the engine strip, where BusModel_LoadStrips finds it
                // again after the model object is gone.
                s->pEngine->SetDataList(s->pData, s->pData ? 4 : 0);
                s->pEngine->SetName(name);
            }
            MixerStrip_NotifyData(s, 0, STRIPNOTE_RENAMED);
        }
        NkList_Sort(strips, CompareStrips, nullptr);
    }
    for (tNKLIST* ports : {outputs, inputs}) {
        if (!ports)
            continue;
        auto** items = static_cast<INKMixerStrip**>(ports->pItems);
        for (int32_t i = 0; i < ports->nCount; ++i)
            items[i]->SetIndex(i);
    }
}

NKRESULT MixerStrip_NotifyAllData(int32_t source, int32_t code)
{
    if (source == STRIPDATA_NONOTIFY)
        return NK_S_FALSE;
    tPROJECT* p = g_CurrentProject;
    // Read once before the loop, so a notified record must not shorten the strip list.
    const int32_t n = BusModel_GetStripCount(p);
    if (!n)
        return NK_S_FALSE;
    for (int32_t i = 0; i < n; ++i) {
        tMIXERSTRIP* s = BusModel_GetStripAt(p, i);
        if (s->nKind == STRIPKIND_PREVIEW)
            continue;
        NKRESULT hr = MixerStrip_NotifyData(s, source, code);
        // The first failure ends the round, and the strips after it are not told.
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

