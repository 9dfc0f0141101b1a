// The FX chain window's chain shown: its track, strip or take, its plug-ins and their states.
#include "plugins/fxchain/fx_chain_wnd_internal.h"

#include <commctrl.h>
#include <medparam.h>
#include <ocidl.h>
#include <olectl.h>

#include "framework/helpers.h"
#include "framework/mem.h"
#include "framework/skin.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/take.h"
#include "include/track.h"
#include "include/event.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/strip_data.h"
#include "model/model_util.h"
#include "model/envelope_set.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "nkengine.h"
#include "nkerror.h"
#include "nkhelp.h"
#include "nkkernel.h"
#include "nklist.h"
#include "nkplugin.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/chooser/plugin_chooser.h"
#include "plugins/chooser/audio_package.h"
#include "plugins/chooser/plugin_drag.h"
#include "render/event_fx.h"
#include "render/event_fx_graph.h"
#include "transport/transport.h"
#include "resources/model_res.h"
#include "resources/plugins_res.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "tracks/fx_param_chooser.h"
#include "nkprintf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <new>
#include <vector>

// Answers what chain the window shows and what is in it, whether it belongs to a take, a track or
// a mixer strip. The kind in g_FxChainWnd lets at most one of the three lookups succeed, and the
// accessors try the take's graph, then the track, then fall through to the strip. Track and strip
// are looked up through the target on each call and not kept, so a result should not be held
// across an edit. The rest of the window can thus work by position without knowing the kind.
tFXCHAINWND* FxChainWnd_RecordOf(HWND hwnd)
{
    return hwnd ? reinterpret_cast<tFXCHAINWND*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}

// Doubles as the test for a take's window: null for the other kinds. The graph is not counted for
// the caller.
CEventFxGraph* FxChainWnd_TakeGraph()
{
    return g_FxChainWnd && g_FxChainWnd->kind == FXCHAINWND_TAKE ? g_FxChainWnd->graph : nullptr;
}

// Null has three causes: no window, another kind of chain, or a target that no longer finds its
// track.
tTRACK* FxChainWnd_ShownTrack()
{
    if (!g_FxChainWnd || g_FxChainWnd->kind != FXCHAINWND_TRACK || !g_FxChainWnd->target)
        return nullptr;
    return g_FxChainWnd->target->FindTrack();
}

bool FxChainWnd_IsStripKind(uint32_t kind)
{
    return kind == FXCHAINWND_ASSIGNABLE || kind == FXCHAINWND_STRIP;
}

tMIXERSTRIP* FxChainWnd_ShownStrip()
{
    if (!g_FxChainWnd || !FxChainWnd_IsStripKind(g_FxChainWnd->kind) || !g_FxChainWnd->target)
        return nullptr;
    return g_FxChainWnd->target->FindStrip();
}

// A track brings its own project, while a strip relies on the one recorded in the window. A take
// gives null, so callers test the result before flagging changes.
tPROJECT* FxChainWnd_ShownProject()
{
    if (tTRACK* t = FxChainWnd_ShownTrack())
        return t->pProject;
    return FxChainWnd_ShownStrip() ? g_FxChainWnd->project : nullptr;
}

int32_t FxChainWnd_ShownCount()
{
    if (CEventFxGraph* g = FxChainWnd_TakeGraph())
        return g->Count();
    if (tTRACK* t = FxChainWnd_ShownTrack())
        return TrackFx_GetCount(t);
    return BusFx_GetCount(FxChainWnd_ShownStrip());
}

// The plug-in object at the position, counted; null past the end.
IUnknown* FxChainWnd_ShownObject(int32_t index)
{
    if (CEventFxGraph* g = FxChainWnd_TakeGraph()) {
        // The graph hands out its pointer uncounted, so a reference is added here to let the
        // caller release in the same way for all three kinds.
        IUnknown* u = g->PlugIn(index);
        if (u)
            u->AddRef();
        return u;
    }
    if (tTRACK* t = FxChainWnd_ShownTrack()) {
        const tFXCHAINENTRY* e = TrackFx_GetAt(t, index);
        // An entry's pPlugIn is preferred and pFilter used only without it; an entry with neither
        // gives null, like a position past the end.
        IUnknown* u = e ? (e->pPlugIn ? static_cast<IUnknown*>(e->pPlugIn) : e->pFilter) : nullptr;
        if (u)
            u->AddRef();
        return u;
    }
    // BusFx_GetAt already returns a counted object, so adding a reference here would leak one.
    return BusFx_GetAt(FxChainWnd_ShownStrip(), index);
}

// What the strip's tab stands for, to tell whether the chain changed under it.
const void* FxChainWnd_ShownIdentity(int32_t index)
{
    if (CEventFxGraph* g = FxChainWnd_TakeGraph())
        return g->PlugIn(index);
    // For a track the entry itself is the identity, not the plug-in inside it.
    if (tTRACK* t = FxChainWnd_ShownTrack())
        return TrackFx_GetAt(t, index);
    // The reference is dropped before returning, so the result serves only for comparing addresses
    // and must not be used as an object.
    IUnknown* u = BusFx_GetAt(FxChainWnd_ShownStrip(), index);
    if (u)
        u->Release();
    return u;
}

bool FxChainWnd_ShownBypassed(int32_t index)
{
    if (CEventFxGraph* g = FxChainWnd_TakeGraph())
        return g->IsBypassed(index);
    if (tTRACK* t = FxChainWnd_ShownTrack())
        return TrackFx_IsBypassed(t, index);
    return BusFx_IsBypassed(FxChainWnd_ShownStrip(), index);
}

bool FxChainWnd_ShownClsid(int32_t index, GUID* clsid)
{
    *clsid = GUID{};
    // The class is filled in from the graph even when no plug-in exists at the position; the
    // return value tells the two cases apart.
    if (CEventFxGraph* g = FxChainWnd_TakeGraph()) {
        *clsid = g->Clsid(index);
        return g->PlugIn(index) != nullptr;
    }
    if (tTRACK* t = FxChainWnd_ShownTrack())
        return TrackFx_GetClsid(t, index, clsid) == NK_S_OK;
    // A strip's class is asked of the plug-in itself through IPersist, so one without that
    // interface reports false.
    IUnknown* u = BusFx_GetAt(FxChainWnd_ShownStrip(), index);
    IPersist* persist = nullptr;
    bool ok = u && SUCCEEDED(u->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))) && persist &&
              SUCCEEDED(persist->GetClassID(clsid));
    if (persist)
        persist->Release();
    if (u)
        u->Release();
    return ok;
}

// The envelope set the shown chain's effect envelopes live in.
tENVELOPESET* FxChainWnd_ShownEnvelopes()
{
    // The set is part of the track, so the pointer is good only as long as the track is.
    if (tTRACK* t = FxChainWnd_ShownTrack())
        return &t->envelopes;
    // A strip's envelopes hang on its track row; without a row the result is null, which callers
    // have to expect.
    CBusTrackRow* row = BusTrackRow_Get(FxChainWnd_ShownStrip());
    return row ? BusTrackRow_GetEnvelopeSet(row, 0) : nullptr;
}

// A strip chain's edit opens its undo step with the strip's image.
bool FxChainWnd_BeginStripStep(tPROJECT* p, tMIXERSTRIP* strip)
{
    // False means that no step was opened and nothing was saved, so the caller should not go on to
    // edit. On true the step is left open for the caller, with the strip saved before any change.
    if (NK_FAILED(EditTx_Begin(p, EditTx_BusEditKind(strip->nKind, strip->nIndex, EDITKIND_MASTERFXCHAIN), nullptr)))
        return false;
    EditTx_SaveBus(p, strip->nKind, strip->nIndex, UNDOSAVE_STRIPROUTING);
    return true;
}

// The track's own name when it has one, else "Track N".
void FxChainWnd_TrackName(const tTRACK* track, wchar_t* buffer, int capacity)
{
    Track_GetDisplayName(track, buffer, capacity);
}
